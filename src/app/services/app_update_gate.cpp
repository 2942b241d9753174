/*
 * Decides whether this build must or should be updated. open() restores a kept lock; refresh()
 * then runs one shared question at a time through ask(), fetchAnswer() and parseAnswer(), and
 * apply() turns the answer into a lock, a recommendation or neither. A 426 report reaches the same
 * lock through reportUpdateRequired(), and two report counters make it win over an answer that was
 * asked for earlier. Failed questions are repeated on a timer until a first valid answer has come.
 */
#include "services/app_update_gate.h"

#include <QDebug>
#include <QUrlQuery>

#include "core/async/detach.h"
#include "core/http/http_address.h"
#include "core/http/http_client.h"
#include "core/http/http_errors.h"
#include "core/json/utf8_json.h"
#include "core/storage/preference_store.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen {

namespace {

using Changes = std::vector<std::pair<std::string, std::optional<nlohmann::json>>>;

// Every write of the gate: a failure is logged and the gate goes on.
void guardedWrite(PreferenceStore& store, const Changes& changes) {
    if (!store.writeMany(changes))
        qWarning().noquote() << "app_update_gate: device storage write failed: the preference store refused the write";
}

// "update_url" of an answer or a report: null, or a trimmed https link with a host. False when
// it is neither.
bool readLink(const nlohmann::json& value, std::optional<QUrl>& link) {
    link.reset();
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    link = httpsLink(QString::fromStdString(value.get<std::string>()));
    return link.has_value();
}

bool readOptionalBuild(const nlohmann::json& value, std::optional<long long>& build) {
    build.reset();
    if (value.is_null()) return true;
    // A JSON 120 passes; 120.0 and "120" do not.
    if (!value.is_number_integer()) return false;
    build = value.get<long long>();
    return true;
}

}  // namespace

QCoro::Task<std::shared_ptr<AppUpdateGate>> AppUpdateGate::open(std::shared_ptr<PreferenceStore> store,
                                                                Scheduler& scheduler, QString defaultBaseUrl) {
    if (!store || !store->readable()) {
        qWarning().noquote() << "app_update_gate: device storage unreadable, gate off: the preference file could not be read";
        co_return std::make_shared<AppUpdateGate>();
    }
    const std::optional<AppBuild> build = AppBuild::readInstalled();
    if (!build) co_return std::make_shared<AppUpdateGate>();
    std::optional<RequiredUpdate> kept;
    if (const std::optional<long long> minimum = store->getInt(kMinimumBuildPreference)) {
        // A kept lock counts only while it lies above the installed build: with 120 stored, build
        // 119 starts locked, while build 120 clears both keys and starts free.
        if (*minimum > build->buildNumber) {
            const std::optional<std::string> link = store->getString(kUpdateUrlPreference);
            kept = RequiredUpdate{*minimum, link ? httpsLink(QString::fromStdString(*link)) : std::nullopt};
        } else {
            guardedWrite(*store, {{kMinimumBuildPreference, std::nullopt}, {kUpdateUrlPreference, std::nullopt}});
        }
    }
    co_return std::make_shared<AppUpdateGate>(*build, std::move(store), scheduler, std::move(defaultBaseUrl),
                                              std::move(kept));
}

AppUpdateGate::AppUpdateGate() = default;

AppUpdateGate::AppUpdateGate(AppBuild build, std::shared_ptr<PreferenceStore> store, Scheduler& scheduler,
                             QString defaultBaseUrl, std::optional<RequiredUpdate> initialLock)
    : build_(std::move(build)),
      store_(std::move(store)),
      scheduler_(&scheduler),
      defaultBaseUrl_(std::move(defaultBaseUrl)),
      client_(makeHttpClient()),
      lock_(std::move(initialLock)) {}

AppUpdateGate::~AppUpdateGate() { retry_.cancel(); }

void AppUpdateGate::start() {
    if (build_) detach(refresh(), "app_update_gate");
}

QCoro::Task<void> AppUpdateGate::refresh() {
    if (!build_ || disposed_) co_return;
    // A QCoro task runs as soon as it is called, so the question is stored before ask() starts.
    // Stored afterwards, a question that ended at once would stay in question_ and every later
    // refresh would wait on a finished one.
    std::optional<SharedCompletion<void>> question = question_;
    if (!question) {
        question = SharedCompletion<void>();
        question_ = question;
        detach(ask(*question), "app_update_gate");
    }
    // Taken from the local copy, because ask() may already have cleared question_.
    const QFuture<void> done = question->future();
    co_await done;
}

HttpHeaders AppUpdateGate::identityHeaders() const {
    HttpHeaders headers;
    if (!build_) return headers;
    headers.set("X-App-Platform", build_->platform.toUtf8());
    headers.set("X-App-Build", QByteArray::number(build_->buildNumber));
    return headers;
}

QCoro::Task<void> AppUpdateGate::ask(SharedCompletion<void> completion) {
    // The gate stays alive until its question has ended.
    const std::shared_ptr<AppUpdateGate> self = weak_from_this().lock();
    std::optional<ServerAnswer> answer;
    try {
        auto fetching = fetchAnswer();
        answer = co_await std::move(fetching);
    } catch (...) {
        // The waiting callers are released before the exception goes on; otherwise they would wait
        // for ever.
        question_.reset();
        completion.complete();
        throw;
    }
    // Cleared before the completion fires, so that a caller woken by it can ask anew instead of
    // joining the question that has just ended.
    question_.reset();
    if (!disposed_) {
        if (!answer) {
            scheduleRetry();
        } else {
            // One valid answer ends the retries for good, even when it is dropped just below.
            answered_ = true;
            retry_.cancel();
            // A report accepted while the question was under way is the newer word: with 0 reports
            // counted when asking and 1 now, the answer is dropped and the report's lock stays.
            if (acceptedReports_ == reportsWhenAsked_) apply(*answer);
            else qInfo().noquote() << "app_update_gate: answer older than a 426, dropped";
        }
    }
    completion.complete();
}

QCoro::Task<std::optional<AppUpdateGate::ServerAnswer>> AppUpdateGate::fetchAnswer() {
    try {
        const QString base = AiBackendSettingsService(*store_, defaultBaseUrl_).loadBaseUrl();
        QUrl url(AiBackendSettingsService::joinPath(base, "/v1/app-version"), QUrl::StrictMode);
        QUrlQuery query;
        query.addQueryItem("platform", build_->platform);
        url.setQuery(query);
        HttpRequest request;
        request.url = url;
        request.headers = identityHeaders();
        // Noted just before the request goes out; ask() compares it with the count once the answer
        // is in.
        reportsWhenAsked_ = acceptedReports_;
        auto fetching = fetchWithin(*client_, std::move(request), *scheduler_, kQuestionTimeout);
        const HttpResult result = co_await std::move(fetching);
        if (result.status != 200) {
            logFailure("app_update_gate: server answered " + QString::number(result.status));
            co_return std::nullopt;
        }
        QString text;
        QString error;
        const std::optional<nlohmann::json> body = decodeUtf8Json(result.body, &text, &error);
        if (!body) {
            logFailure("app_update_gate: unreadable answer: " + error);
            co_return std::nullopt;
        }
        std::optional<ServerAnswer> answer = parseAnswer(*body);
        if (!answer) logFailure("app_update_gate: answer out of contract: " + text);
        else loggedFailure_.clear();
        co_return answer;
    } catch (const HttpTimeout& error) {
        logFailure("app_update_gate: no answer in time: " + QString::fromUtf8(error.what()));
    } catch (const HttpNetworkError& error) {
        logFailure("app_update_gate: network failure: " + QString::fromUtf8(error.what()));
    } catch (const HttpUnusableAddress& error) {
        logFailure("app_update_gate: unusable server address: " + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        logFailure("app_update_gate: question failed: " + QString::fromUtf8(error.what()));
    }
    // The caught failures all end here as no answer, which ask() turns into a retry only while no
    // valid answer has come yet.
    co_return std::nullopt;
}

void AppUpdateGate::logFailure(const QString& line) {
    // During a long outage the repeated question would write the same line each time; only a
    // failure with a different text is logged.
    if (line == loggedFailure_) return;
    loggedFailure_ = line;
    qWarning().noquote() << line;
}

std::optional<AppUpdateGate::ServerAnswer> AppUpdateGate::parseAnswer(const nlohmann::json& body) const {
    if (!body.is_object()) return std::nullopt;
    const auto platform = body.find("platform");
    if (platform == body.end() || !platform->is_string() ||
        QString::fromStdString(platform->get<std::string>()) != build_->platform)
        return std::nullopt;
    // The keys must be there even when their values are null. Three nulls make a valid answer that
    // asks for nothing; a missing key makes the answer invalid. The reads below depend on this,
    // since operator[] on a const json object needs the key to exist.
    for (const char* key : {"minimum_build", "recommended_build", "update_url"})
        if (!body.contains(key)) return std::nullopt;
    ServerAnswer answer;
    if (!readOptionalBuild(body["minimum_build"], answer.minimumBuild) ||
        !readOptionalBuild(body["recommended_build"], answer.recommendedBuild) ||
        !readLink(body["update_url"], answer.storeLink))
        return std::nullopt;
    return answer;
}

// A minimum above this build locks and ends there, leaving a recommendation as it was. Any other
// answer lifts an existing lock: for build 100, a minimum of 90 with 110 recommended unlocks and
// offers 110.
void AppUpdateGate::apply(const ServerAnswer& answer) {
    if (answer.minimumBuild && *answer.minimumBuild > build_->buildNumber) {
        lock(RequiredUpdate{*answer.minimumBuild, answer.storeLink});
        return;
    }
    const std::optional<long long> dismissed =
        store_->readable() ? store_->getInt(kDismissedBuildPreference) : std::nullopt;
    // A dismissal covers that one build: after 110 was dismissed, 110 stays silent but 111 is
    // offered again.
    if (answer.recommendedBuild && *answer.recommendedBuild > build_->buildNumber &&
        answer.recommendedBuild != dismissed)
        recommendation_ = RecommendedUpdate{*answer.recommendedBuild, answer.storeLink};
    else
        recommendation_.reset();
    if (lock_) {
        lock_.reset();
        persistLock();
    }
    notify();
}

void AppUpdateGate::reportUpdateRequired(const std::optional<nlohmann::json>& body) {
    if (!build_ || disposed_ || !body || !body->is_object()) return;
    const auto code = body->find("code");
    // A 426 with another code is none of the gate's business and passes without a log line; one
    // with this code but wrong contents is logged below.
    if (code == body->end() || *code != "app_update_required") return;
    const auto minimum = body->find("minimum_build");
    const auto platform = body->find("platform");
    std::optional<QUrl> link;
    // The order of the tests matters: the type is checked before get(), and the key's presence
    // before at(), which would throw without it.
    const bool accepted = minimum != body->end() && minimum->is_number_integer() && body->contains("update_url") &&
                          minimum->get<long long>() > build_->buildNumber && platform != body->end() &&
                          platform->is_string() &&
                          QString::fromStdString(platform->get<std::string>()) == build_->platform &&
                          readLink(body->at("update_url"), link);
    if (!accepted) {
        qWarning().noquote() << "app_update_gate: 426 out of contract ignored: " + QString::fromStdString(body->dump());
        return;
    }
    ++acceptedReports_;
    lock(RequiredUpdate{minimum->get<long long>(), link});
}

void AppUpdateGate::dismissRecommendation() {
    if (!recommendation_ || disposed_) return;
    // Copied before the reset, which destroys the recommendation; apply() later compares new
    // recommendations with this stored number.
    const long long build = recommendation_->recommendedBuild;
    recommendation_.reset();
    notify();
    if (store_) guardedWrite(*store_, {{kDismissedBuildPreference, build}});
}

void AppUpdateGate::dispose() {
    disposed_ = true;
    retry_.cancel();
}

void AppUpdateGate::replaceLock(std::optional<RequiredUpdate> lock) {
    lock_ = std::move(lock);
    notify();
}

void AppUpdateGate::lock(RequiredUpdate update) {
    lock_ = std::move(update);
    notify();
    persistLock();
}

void AppUpdateGate::scheduleRetry() {
    // At most one timer waits at a time, and none once the server has answered.
    if (answered_ || retry_.active() || !scheduler_) return;
    // Held weakly, so that a waiting timer does not keep the gate alive.
    const std::weak_ptr<AppUpdateGate> weak = weak_from_this();
    retry_ = scheduler_->singleShot(kRetryDelay, [weak] {
        const std::shared_ptr<AppUpdateGate> gate = weak.lock();
        if (!gate || gate->disposed_) return;
        // The spent handle is emptied first, so that it cannot pass for an active timer when this
        // question fails and wants the next retry.
        gate->retry_ = TimerHandle();
        detach(gate->refresh(), "app_update_gate");
    });
}

// Stores the lock as it is now; the store's single writes keep the stored lock equal to the last state.
void AppUpdateGate::persistLock() {
    if (!store_) return;
    if (!lock_) {
        guardedWrite(*store_, {{kUpdateUrlPreference, std::nullopt}, {kMinimumBuildPreference, std::nullopt}});
        return;
    }
    // Both keys go into one write, and a lock without a link writes the link as empty, so that a
    // link from an earlier lock does not stay beside the new minimum.
    std::optional<nlohmann::json> link;
    if (lock_->storeLink) link = lock_->storeLink->toString().toStdString();
    guardedWrite(*store_, {{kUpdateUrlPreference, link}, {kMinimumBuildPreference, lock_->minimumBuild}});
}

void AppUpdateGate::notify() {
    if (!disposed_) emit changed();
}

std::shared_ptr<AppUpdateGate>& appUpdateGate() {
    // Created at the first call, so it does not depend on the order in which static objects are
    // set up; the returned reference also lets start-up put the gate in.
    static std::shared_ptr<AppUpdateGate> gate;
    return gate;
}

}  // namespace quorvalen
