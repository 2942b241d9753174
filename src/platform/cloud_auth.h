#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quorvalen::platform {

struct CloudAuthUser {
    QString uid;
    QString email;
    bool emailVerified = false;
    // Ids of the linked sign-in providers ("password", ...).
    QStringList providerIds;
};

struct CloudAuthCredential {
    std::optional<CloudAuthUser> user;
};

// A refusal of the authentication service: a code such as "invalid-email" and the service's
// message, when it gave one.
class CloudAuthError : public std::runtime_error {
public:
    CloudAuthError(QString code, QString message)
        : std::runtime_error((code + (message.isEmpty() ? QString() : ": " + message)).toStdString()),
          code_(std::move(code)),
          message_(std::move(message)) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

// The cloud authentication service for e-mail accounts. It keeps the signed-in user itself
// (across restarts where the platform can). Refusals throw CloudAuthError.
class CloudAuth {
public:
    using StateListener = std::function<void(const std::optional<CloudAuthUser>&)>;

    virtual ~CloudAuth() = default;

    virtual std::optional<CloudAuthUser> currentUser() const = 0;
    virtual QCoro::Task<CloudAuthCredential> signInWithEmailAndPassword(QString email, QString password) = 0;
    // Creates the account and signs it in.
    virtual QCoro::Task<CloudAuthCredential> createUserWithEmailAndPassword(QString email, QString password) = 0;
    // Reads the current user's record again (the verified flag among it).
    virtual QCoro::Task<void> reloadCurrentUser() = 0;
    virtual QCoro::Task<void> sendEmailVerification() = 0;
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
    // The language of the e-mails the service sends; empty leaves it to the service.
    virtual void setLanguageCode(QString code) = 0;
    virtual QString languageCode() const = 0;
    // The current user's ID token, refreshed first when forced or expired; none when nobody is signed in.
    virtual QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) = 0;
    virtual QCoro::Task<void> deleteCurrentUser() = 0;
    virtual QCoro::Task<void> signOut() = 0;

    // Called with the current user on every sign-in, sign-out and change of its record (a reload
    // that finds the address verified). Returns an id for removal.
    virtual int addStateListener(StateListener listener) = 0;
    virtual void removeStateListener(int id) = 0;
};

}  // namespace quorvalen::platform
