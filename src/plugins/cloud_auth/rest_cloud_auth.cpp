/*
 * Signs e-mail accounts in over REST and keeps the session in memory: the user, an ID token with
 * its expiry, and a refresh token that also goes to the store. Requests pass through call, which
 * adds the key and turns refusals into CloudAuthError codes. Methods that need an ID token take it
 * from freshIdToken, which renews an empty or expired one. Listeners are told through announce,
 * which skips a user they already know. The coroutines share this state without a lock, so it can
 * change across a co_await.
 */
#include "cloud_auth/rest_cloud_auth.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrlQuery>
#include <algorithm>

#include "cloud_core/cloud_app.h"
#include "cloud_core/cloud_rest.h"

namespace quorvalen::plugins {
namespace {

using platform::CloudAuthError;
using platform::CloudAuthUser;

struct RestCode {
    const char* rest;
    const char* code;
};

// Matched by exact text. Several REST texts may share one code, and a text that is not listed
// still gets a code made from its own spelling in errorFromRest.
constexpr RestCode kRestCodes[] = {
    {"EMAIL_EXISTS", "email-already-in-use"},
    {"INVALID_EMAIL", "invalid-email"},
    {"MISSING_EMAIL", "invalid-email"},
    {"MISSING_PASSWORD", "missing-password"},
    {"INVALID_PASSWORD", "wrong-password"},
    {"EMAIL_NOT_FOUND", "user-not-found"},
    {"USER_NOT_FOUND", "user-not-found"},
    {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
    {"USER_DISABLED", "user-disabled"},
    {"WEAK_PASSWORD", "weak-password"},
    {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
    {"TOKEN_EXPIRED", "user-token-expired"},
    {"INVALID_ID_TOKEN", "invalid-user-token"},
    {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests"},
    {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
    {"API_KEY_INVALID", "invalid-api-key"},
};

// Refusals after which the stored session is of no use any more.
bool endsSession(const QString& code) {
    // These are the mapped codes, not the REST texts, so a changed mapping in kRestCodes can
    // change which refusals end a session. INVALID_REFRESH_TOKEN arrives here as
    // "invalid-user-token" and ends it; "network-request-failed" does not.
    return code == "user-token-expired" || code == "invalid-user-token" || code == "user-disabled" ||
           code == "user-not-found";
}

QJsonObject single(const char* key, const QString& value) {
    QJsonObject object;
    object.insert(QLatin1String(key), value);
    return object;
}

QByteArray jsonBytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

RestCloudAuth::Millis steadyNow() {
    // Started once, by the first call, so readings count from that moment and only mean something
    // relative to each other within this run.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return RestCloudAuth::Millis(timer.elapsed());
}

}  // namespace

RestCloudAuth::RestCloudAuth(std::shared_ptr<CloudApp> app, std::shared_ptr<RefreshTokenStore> store, Clock clock,
                             Millis requestLimit)
    : app_(std::move(app)),
      store_(std::move(store)),
      clock_(clock ? std::move(clock) : Clock(steadyNow)),
      requestLimit_(requestLimit) {}

platform::CloudAuthError RestCloudAuth::errorFromRest(const QString& restMessage) {
    // "WEAK_PASSWORD : Too short" has its separator at 13: the code is the 13 characters before
    // it, and the detail starts at 16, past the three separator characters.
    const qsizetype separator = restMessage.indexOf(" : ");
    const QString restCode = (separator < 0 ? restMessage : restMessage.left(separator)).trimmed();
    const QString detail = separator < 0 ? QString() : restMessage.mid(separator + 3).trimmed();
    for (const RestCode& entry : kRestCodes)
        if (restCode == QLatin1String(entry.rest)) return CloudAuthError(entry.code, detail.isEmpty() ? restCode : detail);
    // An unlisted "SOME_REFUSAL" becomes "some-refusal", with the REST text as the message when no
    // detail came with it.
    return CloudAuthError(restCode.toLower().replace('_', '-'), detail.isEmpty() ? restCode : detail);
}

RestCloudAuth::Millis RestCloudAuth::expiryFrom(const QJsonValue& seconds, Millis now) {
    constexpr qint64 kYear = 366LL * 24 * 3600;
    // A missing or unreadable lifetime reads as 0, so the token counts as expired at once and the
    // next use refreshes it. "3600" at a clock reading of 5000 gives 3605000. Clamping before the
    // multiplication keeps a huge value from overflowing.
    const qint64 value = seconds.isString() ? seconds.toString().toLongLong() : seconds.toInteger();
    return now + Millis(std::clamp<qint64>(value, 0, kYear) * 1000);
}

QJsonObject RestCloudAuth::answerObject(int status, const QByteArray& body) {
    // A body that is not a JSON object reads as an empty one. With status 502 that leaves no
    // message, so the error is "internal-error" with "HTTP 502".
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (status >= 200 && status < 300) return answer;
    const QString restMessage = answer.value("error").toObject().value("message").toString();
    if (restMessage.isEmpty()) throw CloudAuthError("internal-error", QString("HTTP %1").arg(status));
    throw errorFromRest(restMessage);
}

CloudAuthUser RestCloudAuth::userOfRecord(const QJsonObject& record) {
    CloudAuthUser user;
    user.uid = record.value("localId").toString();
    user.email = record.value("email").toString();
    user.emailVerified = record.value("emailVerified").toBool();
    for (const QJsonValue& provider : record.value("providerUserInfo").toArray())
        user.providerIds.append(provider.toObject().value("providerId").toString());
    // Only a record that lists no providers falls back to this; the presence of the field decides,
    // not its content.
    if (user.providerIds.isEmpty() && record.contains("passwordHash")) user.providerIds = {"password"};
    return user;
}

QCoro::Task<QJsonObject> RestCloudAuth::call(QUrl url, QByteArray contentType, QByteArray body, bool withLocale) {
    // Built from the URL so that a query already there is kept. Callers obtain the URL through
    // endpoint, which throws when there are no endpoints, so the optional can be dereferenced
    // below.
    QUrlQuery query(url);
    query.addQueryItem("key", app_->endpoints()->apiKey);
    url.setQuery(query);
    CloudRestRequest request{url, std::move(contentType), std::move(body), {}};
    if (withLocale && !languageCode_.isEmpty()) request.headers.append({"X-Firebase-Locale", languageCode_.toUtf8()});
    CloudRestAnswer result;
    try {
        result = co_await postToCloud(network_, std::move(request), requestLimit_);
    } catch (const CloudRestNoAnswer&) {
        // Kept apart from a refusal, which does have an answer: this code does not end a session,
        // so the tokens survive a lost connection.
        throw CloudAuthError("network-request-failed", {});
    }
    co_return answerObject(result.status, result.body);
}

const QUrl& RestCloudAuth::endpoint(bool identity) const {
    if (!app_ || !app_->endpoints()) throw CloudAuthError("no-app", "the cloud app is not initialised");
    return identity ? app_->endpoints()->identityToolkit : app_->endpoints()->secureToken;
}

QCoro::Task<QJsonObject> RestCloudAuth::identityCall(QString method, QJsonObject body, bool withLocale) {
    QUrl url = endpoint(true);
    // Appending keeps a path prefix in the endpoint: an emulator's
    // "/identitytoolkit.googleapis.com" with "lookup" gives
    // "/identitytoolkit.googleapis.com/v1/accounts:lookup".
    url.setPath(url.path() + "/v1/accounts:" + method);
    co_return co_await call(url, "application/json", jsonBytes(body), withLocale);
}

QCoro::Task<platform::CloudAuthCredential> RestCloudAuth::signInWith(QString method, QJsonObject body) {
    body.insert("returnSecureToken", true);
    const QJsonObject answer = co_await identityCall(method, body);
    // The session is touched only after the call has succeeded, so a refused sign-in leaves an
    // earlier session as it was.
    idToken_ = answer.value("idToken").toString();
    refreshToken_ = answer.value("refreshToken").toString();
    idTokenExpiresAt_ = expiryFrom(answer.value("expiresIn"), clock_());
    CloudAuthUser user;
    user.uid = answer.value("localId").toString();
    user.email = answer.value("email").toString();
    user.providerIds = {"password"};
    if (store_) co_await store_->save(refreshToken_);
    // The answer carries no verified flag; the record has it. Listeners hear of the user once,
    // with the record read.
    user_ = user;
    // If the lookup fails for want of a network, the user built from the answer stays and the
    // announce below reports it. After a successful lookup setUser has already announced, and the
    // second call finds no difference.
    try {
        co_await lookUp();
    } catch (const CloudAuthError&) {
    }
    announce();
    co_return platform::CloudAuthCredential{user_};
}

QCoro::Task<platform::CloudAuthCredential> RestCloudAuth::signInWithEmailAndPassword(QString email, QString password) {
    QJsonObject body;
    body.insert("email", email);
    body.insert("password", password);
    co_return co_await signInWith(QString("signInWithPassword"), body);
}

QCoro::Task<platform::CloudAuthCredential> RestCloudAuth::createUserWithEmailAndPassword(QString email,
                                                                                        QString password) {
    QJsonObject body;
    body.insert("email", email);
    body.insert("password", password);
    co_return co_await signInWith(QString("signUp"), body);
}

QCoro::Task<void> RestCloudAuth::lookUp() {
    // Needs no user_, only tokens: restoreSession comes here with just a refresh token, which
    // freshIdToken trades for an ID token.
    const QString token = co_await freshIdToken();
    const QJsonObject answer = co_await identityCall(QString("lookup"), single("idToken", token));
    const QJsonArray users = answer.value("users").toArray();
    // An accepted request without a record means the account is gone, so the kept token is cleared
    // too before the error is thrown.
    if (users.isEmpty()) {
        co_await dropSession();
        throw CloudAuthError("user-not-found", {});
    }
    setUser(userOfRecord(users.first().toObject()));
}

QCoro::Task<void> RestCloudAuth::reloadCurrentUser() {
    if (!user_) throw CloudAuthError("no-current-user", {});
    co_await lookUp();
}

QCoro::Task<void> RestCloudAuth::sendEmailVerification() {
    if (!user_) throw CloudAuthError("no-current-user", {});
    const QString token = co_await freshIdToken();
    QJsonObject body = single("idToken", token);
    body.insert("requestType", "VERIFY_EMAIL");
    // The last argument lets call add the locale header when a language code is set.
    co_await identityCall(QString("sendOobCode"), body, true);
}

QCoro::Task<void> RestCloudAuth::sendPasswordResetEmail(QString email) {
    QJsonObject body = single("email", email);
    body.insert("requestType", "PASSWORD_RESET");
    co_await identityCall(QString("sendOobCode"), body, true);
}

QCoro::Task<void> RestCloudAuth::refresh() {
    QUrl url = endpoint(false);
    url.setPath(url.path() + "/v1/token");
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", refreshToken_);
    QJsonObject answer;
    // A co_await is not allowed inside a catch block, so the refusal is carried out of it and the
    // session is dropped afterwards.
    std::optional<CloudAuthError> refusal;
    try {
        answer = co_await call(url, "application/x-www-form-urlencoded",
                               form.toString(QUrl::FullyEncoded).toUtf8(), false);
    } catch (const CloudAuthError& error) {
        // Other failures leave both tokens untouched, so a later call can try again.
        if (!endsSession(error.code())) throw;
        refusal = error;
    }
    if (refusal) {
        co_await dropSession();
        throw *refusal;
    }
    // This service spells its fields with underscores, unlike the idToken and expiresIn of the
    // sign-in answer.
    idToken_ = answer.value("id_token").toString();
    const QString next = answer.value("refresh_token").toString();
    idTokenExpiresAt_ = expiryFrom(answer.value("expires_in"), clock_());
    // The store is written only when the service hands out a different refresh token; an answer
    // without one keeps the current token.
    if (!next.isEmpty() && next != refreshToken_) {
        refreshToken_ = next;
        if (store_) co_await store_->save(refreshToken_);
    }
}

QCoro::Task<QString> RestCloudAuth::freshIdToken() {
    // The moment of expiry already counts as expired: with an expiry of 3605000, a reading of
    // 3604999 still uses the token and 3605000 refreshes it.
    if (idToken_.isEmpty() || clock_() >= idTokenExpiresAt_) co_await refresh();
    co_return QString(idToken_);  // a copy: the task would move a member out
}

QCoro::Task<std::optional<QString>> RestCloudAuth::getIdToken(bool forceRefresh) {
    if (!user_) co_return std::nullopt;
    // The freshIdToken below then returns the new token without a second request, provided its
    // lifetime is above zero.
    if (forceRefresh) co_await refresh();
    co_return co_await freshIdToken();
}

QCoro::Task<void> RestCloudAuth::deleteCurrentUser() {
    if (!user_) throw CloudAuthError("no-current-user", {});
    const QString token = co_await freshIdToken();
    co_await identityCall(QString("delete"), single("idToken", token));
    // Reached only when the service has deleted the account; a failure above throws and keeps the
    // session.
    co_await dropSession();
}

QCoro::Task<void> RestCloudAuth::restoreSession() {
    // A user who is already signed in is not replaced by the stored one.
    if (!store_ || user_) co_return;
    const std::optional<QString> stored = co_await store_->load();
    if (!stored || stored->isEmpty()) co_return;
    refreshToken_ = *stored;
    // An empty ID token forces lookUp to refresh with the token just loaded.
    idToken_.clear();
    try {
        co_await lookUp();
    } catch (const CloudAuthError& error) {
        // A session-ending refusal is a normal result here, with nobody signed in; anything else,
        // such as a lost connection, goes to the caller.
        if (!endsSession(error.code())) throw;
    }
}

QCoro::Task<void> RestCloudAuth::signOut() { co_await dropSession(); }

QCoro::Task<void> RestCloudAuth::dropSession() {
    // Memory is cleared before the first suspension, so no other coroutine finds the old tokens
    // while the store is still working.
    dropSessionNow();
    if (store_) co_await store_->clear();
}

void RestCloudAuth::dropSessionNow() {
    idToken_.clear();
    refreshToken_.clear();
    idTokenExpiresAt_ = Millis(0);
    // Last, because it calls the listeners, which must find the tokens already gone.
    setUser(std::nullopt);
}

void RestCloudAuth::setUser(std::optional<CloudAuthUser> user) {
    user_ = std::move(user);
    announce();
}

void RestCloudAuth::announce() {
    const auto same = [](const std::optional<CloudAuthUser>& a, const std::optional<CloudAuthUser>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->uid == b->uid && a->email == b->email && a->emailVerified == b->emailVerified &&
                      a->providerIds == b->providerIds);
    };
    if (same(announced_, user_)) return;
    // Recorded before the calls, so a listener that causes another announce for the same user does
    // not set off a second round.
    announced_ = user_;
    // Listeners may add or remove entries while being called, so the loop runs over a copy; one
    // removed during the round can still be called in it.
    const auto listeners = listeners_;
    for (const StateListener& listener : listeners) listener(user_);
}

int RestCloudAuth::addStateListener(StateListener listener) {
    // Identifiers start at 1 and are not reused after removal. The new listener is not called with
    // the current user, only on the next change.
    const int id = nextListener_++;
    listeners_.insert(id, std::move(listener));
    return id;
}

void RestCloudAuth::removeStateListener(int id) { listeners_.remove(id); }

}  // namespace quorvalen::plugins
