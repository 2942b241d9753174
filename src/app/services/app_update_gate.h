#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/async/shared_completion.h"
#include "core/http/http_message.h"
#include "core/time/scheduler.h"
#include "services/app_build.h"

namespace quorvalen {

class HttpClient;
class PreferenceStore;

// A required update (the lock): the build the application must reach and where to get it.
struct RequiredUpdate {
    long long minimumBuild = 0;
    std::optional<QUrl> storeLink;
};

// A newer build the backend recommends.
struct RecommendedUpdate {
    long long recommendedBuild = 0;
    std::optional<QUrl> storeLink;
};

// Asks the backend whether this build must or should be updated, keeps a required update across
// restarts, holds a dismissible recommendation and takes the lock reports of 426 answers.
// Observable: notifies on every change. Off (never asks, never locks) without an installed build.
class AppUpdateGate : public QObject, public std::enable_shared_from_this<AppUpdateGate> {
    Q_OBJECT
public:
    static constexpr const char* kMinimumBuildPreference = "app_update_minimum_build";
    static constexpr const char* kUpdateUrlPreference = "app_update_url";
    static constexpr const char* kDismissedBuildPreference = "app_update_dismissed_recommended_build";
    static constexpr Millis kQuestionTimeout{5000};
    static constexpr Millis kRetryDelay{60000};

    // Reads the installed build and the kept lock (a stale one is forgotten). An unreadable store
    // gives a gate that is off.
    static QCoro::Task<std::shared_ptr<AppUpdateGate>> open(std::shared_ptr<PreferenceStore> store,
                                                            Scheduler& scheduler, QString defaultBaseUrl);

    // A gate that is off (no build, no store).
    AppUpdateGate();
    AppUpdateGate(AppBuild build, std::shared_ptr<PreferenceStore> store, Scheduler& scheduler,
                  QString defaultBaseUrl, std::optional<RequiredUpdate> initialLock);
    ~AppUpdateGate() override;

    const std::optional<AppBuild>& installedBuild() const { return build_; }
    const std::optional<RequiredUpdate>& requiredUpdate() const { return lock_; }
    const std::optional<RecommendedUpdate>& recommendation() const { return recommendation_; }

    // The first question, when the build is known.
    virtual void start();
    // Asks the backend; while a question is under way every caller shares it.
    virtual QCoro::Task<void> refresh();
    // "X-App-Platform" and "X-App-Build"; empty without an installed build.
    HttpHeaders identityHeaders() const;
    // The decoded body of a 426 answer (or nothing when it was unreadable).
    void reportUpdateRequired(const std::optional<nlohmann::json>& body);
    void dismissRecommendation();
    // Later results change nothing and notify nobody.
    void dispose();

signals:
    void changed();

protected:
    // Sets the lock and notifies, storing nothing (test gates).
    void replaceLock(std::optional<RequiredUpdate> lock);

private:
    struct ServerAnswer {
        std::optional<long long> minimumBuild;
        std::optional<long long> recommendedBuild;
        std::optional<QUrl> storeLink;
    };

    QCoro::Task<void> ask(SharedCompletion<void> completion);
    QCoro::Task<std::optional<ServerAnswer>> fetchAnswer();
    void logFailure(const QString& line);
    std::optional<ServerAnswer> parseAnswer(const nlohmann::json& body) const;
    void apply(const ServerAnswer& answer);
    void lock(RequiredUpdate update);
    void scheduleRetry();
    void persistLock();
    void notify();

    std::optional<AppBuild> build_;
    std::shared_ptr<PreferenceStore> store_;
    Scheduler* scheduler_ = nullptr;
    QString defaultBaseUrl_;
    std::unique_ptr<HttpClient> client_;
    std::optional<RequiredUpdate> lock_;
    std::optional<RecommendedUpdate> recommendation_;
    std::optional<SharedCompletion<void>> question_;
    // The last failure logged: a retry that meets the same one says nothing; an answer clears it.
    QString loggedFailure_;
    TimerHandle retry_;
    int acceptedReports_ = 0;
    int reportsWhenAsked_ = 0;
    bool answered_ = false;
    bool disposed_ = false;
};

// The process-wide gate, read by the identity HTTP client; null until start-up registers one.
std::shared_ptr<AppUpdateGate>& appUpdateGate();

}  // namespace quorvalen
