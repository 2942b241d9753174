#pragma once

#include <QHash>
#include <QJsonObject>
#include <QUrl>
#include <memory>

#include "core/time/scheduler.h"
#include "platform/cloud_auth.h"

namespace quorvalen {

struct HttpResult;

// Where the signed-in user's refresh token is kept between runs.
class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> load() = 0;
    virtual QCoro::Task<void> save(QString refreshToken) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

struct RestCloudAuthEndpoints {
    QString apiKey;
    QUrl identityToolkit{"https://identitytoolkit.googleapis.com"};
    QUrl secureToken{"https://securetoken.googleapis.com"};
};

// E-mail accounts over the Identity Toolkit v1 and Secure Token REST services, sent through
// the app's HTTP client. No body, password or token is logged.
class RestCloudAuth : public platform::CloudAuth {
public:
    // Requests without a complete answer within this time fail as "network-request-failed".
    static constexpr Millis kRequestLimit{30000};

    RestCloudAuth(RestCloudAuthEndpoints endpoints, Scheduler& scheduler, std::shared_ptr<RefreshTokenStore> store);

    // Signs the user of the stored refresh token in again; a token the service refuses is dropped.
    QCoro::Task<void> restoreSession();

    std::optional<platform::CloudAuthUser> currentUser() const override { return user_; }
    QCoro::Task<platform::CloudAuthCredential> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<platform::CloudAuthCredential> createUserWithEmailAndPassword(QString email,
                                                                              QString password) override;
    QCoro::Task<void> reloadCurrentUser() override;
    QCoro::Task<void> sendEmailVerification() override;
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    void setLanguageCode(QString code) override { languageCode_ = std::move(code); }
    QString languageCode() const override { return languageCode_; }
    QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) override;
    QCoro::Task<void> deleteCurrentUser() override;
    QCoro::Task<void> signOut() override;
    int addStateListener(StateListener listener) override;
    void removeStateListener(int id) override;

    // The code of a REST refusal ("EMAIL_EXISTS : detail" → "email-already-in-use") and its detail.
    static platform::CloudAuthError errorFromRest(const QString& restMessage);

private:
    QCoro::Task<QJsonObject> call(QUrl url, QByteArray contentType, QByteArray body, bool withLocale);
    QCoro::Task<QJsonObject> identityCall(QString method, QJsonObject body, bool withLocale = false);
    QCoro::Task<platform::CloudAuthCredential> signInWith(QString method, QJsonObject body);
    QCoro::Task<void> refresh();
    QCoro::Task<QString> freshIdToken();
    QCoro::Task<void> lookUp();
    QCoro::Task<void> dropSession();
    void dropSessionNow();
    void setUser(std::optional<platform::CloudAuthUser> user);

    RestCloudAuthEndpoints endpoints_;
    Scheduler& scheduler_;
    std::shared_ptr<RefreshTokenStore> store_;
    QString languageCode_;
    std::optional<platform::CloudAuthUser> user_;
    QString idToken_;
    QString refreshToken_;
    Millis idTokenExpiresAt_{0};
    QHash<int, StateListener> listeners_;
    int nextListener_ = 1;
};

}  // namespace quorvalen
