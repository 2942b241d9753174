#pragma once

#include <QHash>
#include <QStringList>
#include <optional>

#include "platform/cloud_auth.h"

namespace quorvalen::testing {

// An in-memory authentication service with scripted refusals, for what a real service cannot be
// made to do on demand.
class ScriptedCloudAuth : public platform::CloudAuth {
public:
    struct Account {
        QString uid;
        QString password;
        bool emailVerified = false;
        QStringList providerIds{"password"};
    };

    void addAccount(const QString& email, Account account) { accounts_.insert(email, std::move(account)); }
    // Signs the account in without a request (a session restored at start).
    void signInAs(const QString& email);
    // The next call of the named operation ("signIn", "signUp", "reload", "sendEmailVerification",
    // "sendPasswordResetEmail", "getIdToken", "delete", "signOut") throws this refusal.
    void refuseNext(const QString& operation, platform::CloudAuthError error) { refusals_.insert(operation, error); }

    QStringList verificationEmailsTo;  // in sending order
    QStringList resetEmailsTo;
    QStringList languageAtSend;        // the language code when each e-mail went out
    QStringList deleted;
    int signOutCount = 0;

    std::optional<platform::CloudAuthUser> currentUser() const override { return user_; }
    QCoro::Task<platform::CloudAuthCredential> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<platform::CloudAuthCredential> createUserWithEmailAndPassword(QString email,
                                                                              QString password) override;
    QCoro::Task<void> reloadCurrentUser() override;
    QCoro::Task<void> sendEmailVerification() override;
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    void setLanguageCode(QString code) override { language_ = std::move(code); }
    QString languageCode() const override { return language_; }
    QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) override;
    QCoro::Task<void> deleteCurrentUser() override;
    QCoro::Task<void> signOut() override;
    int addStateListener(StateListener listener) override;
    void removeStateListener(int id) override { listeners_.remove(id); }

    QHash<QString, Account> accounts_;

private:
    void refuseIfScripted(const QString& operation);
    void setUser(std::optional<platform::CloudAuthUser> user);
    platform::CloudAuthUser userOf(const QString& email) const;

    QHash<QString, platform::CloudAuthError> refusals_;
    std::optional<platform::CloudAuthUser> user_;
    QString language_;
    QHash<int, StateListener> listeners_;
    int nextListener_ = 1;
};

}  // namespace quorvalen::testing
