#pragma once

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/cloud_auth.h"

namespace quorvalen::plugins {

class CloudApp;

// Where the signed-in user's refresh token is kept between runs.
class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> load() = 0;
    virtual QCoro::Task<void> save(QString refreshToken) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// E-mail accounts over the Identity Toolkit v1 and Secure Token REST services at the cloud app's
// endpoints; before the app is initialised every call fails as "no-app". No body, password or
// token is logged.
class RestCloudAuth : public platform::CloudAuth {
public:
    using Millis = std::chrono::milliseconds;
    // Milliseconds of a steady clock, for the ID token's expiry.
    using Clock = std::function<Millis()>;
    // Requests without a complete answer within this time fail as "network-request-failed".
    static constexpr Millis kRequestLimit{30000};

    RestCloudAuth(std::shared_ptr<CloudApp> app, std::shared_ptr<RefreshTokenStore> store, Clock clock = {},
                  Millis requestLimit = kRequestLimit);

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
    // A service answer's object for a 2xx status; otherwise throws its refusal as a CloudAuthError.
    static QJsonObject answerObject(int status, const QByteArray& body);
    // The user of an account record of a "lookup" answer.
    static platform::CloudAuthUser userOfRecord(const QJsonObject& record);
    // When a token that lives the given seconds (a number or its text) expires; a lifetime below 0
    // counts as 0 and one above a year as a year.
    static Millis expiryFrom(const QJsonValue& seconds, Millis now);

private:
    QCoro::Task<QJsonObject> call(QUrl url, QByteArray contentType, QByteArray body, bool withLocale);
    const QUrl& endpoint(bool identity) const;
    QCoro::Task<QJsonObject> identityCall(QString method, QJsonObject body, bool withLocale = false);
    QCoro::Task<platform::CloudAuthCredential> signInWith(QString method, QJsonObject body);
    QCoro::Task<void> refresh();
    QCoro::Task<QString> freshIdToken();
    QCoro::Task<void> lookUp();
    QCoro::Task<void> dropSession();
    void dropSessionNow();
    void setUser(std::optional<platform::CloudAuthUser> user);
    // Tells the listeners when the user differs from the one they last heard of (a reload that
    // finds the address verified counts).
    void announce();

    std::shared_ptr<CloudApp> app_;
    std::shared_ptr<RefreshTokenStore> store_;
    Clock clock_;
    Millis requestLimit_;
    QNetworkAccessManager network_;
    QString languageCode_;
    std::optional<platform::CloudAuthUser> user_;
    std::optional<platform::CloudAuthUser> announced_;
    QString idToken_;
    QString refreshToken_;
    Millis idTokenExpiresAt_{0};
    QHash<int, StateListener> listeners_;
    int nextListener_ = 1;
};

}  // namespace quorvalen::plugins
