#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/cloud_auth.h"
#include "services/account_erasure_client.h"

namespace quorvalen {

enum class EmailVerificationFlowResult { signedIn, emailSent };

// What a completed deletion left for the user to do.
struct AccountDeletionOutcome {
    bool erasureRequestFailed = false;
    bool appleAccessNotRevoked = false;

    bool operator==(const AccountDeletionOutcome&) const = default;
    QString text() const;
};

// The project's own step that writes the cloud configuration; named in the not-configured texts.
inline constexpr const char* kCloudConfigurationCommand = "configure data/cloud_options.json";

class EmailNotVerifiedException : public std::runtime_error {
public:
    EmailNotVerifiedException() : std::runtime_error("E-mail ainda nao verificado.") {}
};

class EmailVerificationSendFailedException : public std::runtime_error {
public:
    EmailVerificationSendFailedException()
        : std::runtime_error("Conta criada, mas nao foi possivel enviar o e-mail de verificacao.") {}
};

// A state the operation cannot run in; the message is shown inside the generic failure text.
class AuthStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// E-mail accounts with mandatory verification over the cloud authentication service. Without
// the cloud every operation but getIdToken and signOut fails with the not-configured error.
class AuthService {
public:
    // The erasure client asks the backend to erase a deleted account's data; without one that
    // request counts as failed.
    AuthService(bool cloudReady, std::shared_ptr<platform::CloudAuth> cloudAuth,
                std::shared_ptr<AccountErasureClient> erasure = nullptr);

    static QString notConfiguredMessage();
    static constexpr const char* kNoSignedInUser = "Usuario autenticado nao encontrado.";
    static constexpr const char* kNoTokenForDeletion = "Firebase nao devolveu token para excluir a conta.";
    static constexpr const char* kAppleProviderId = "apple.com";

    bool configured() const { return auth_ != nullptr; }
    std::optional<platform::CloudAuthUser> currentUser() const;
    // Follows the sign-in state; nothing without the cloud. Returns an id for removal (0: none).
    int listen(platform::CloudAuth::StateListener listener);
    void stopListening(int id);

    QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh);
    QCoro::Task<platform::CloudAuthCredential> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<platform::CloudAuthCredential> createUserWithEmailAndPassword(QString email, QString languageCode,
                                                                              QString password);
    QCoro::Task<EmailVerificationFlowResult> resendEmailVerification(QString email, QString languageCode,
                                                                     QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email, QString languageCode);
    QCoro::Task<void> signOut();
    // Deletes the account at the service, then asks the backend to erase its data; once the account
    // is gone the user ends signed out whatever the erasure gave.
    QCoro::Task<AccountDeletionOutcome> deleteAccount();

    // "pt", "en" or "es" from a trimmed, lower-cased code; empty for any other.
    static QString normalizeSupportedLanguageCode(const QString& code);

private:
    platform::CloudAuth& requireFirebaseAuth() const;
    void setEmailActionLanguageCode(const QString& code);
    bool verifiedAfterReload(const platform::CloudAuthCredential& credential) const;
    QCoro::Task<void> signOutAfterDeletion();
    // This platform offers no revocation of Apple access.
    static bool revokeAppleAccessWhereOffered() { return false; }

    std::shared_ptr<platform::CloudAuth> auth_;
    std::shared_ptr<AccountErasureClient> erasure_;
};

}  // namespace quorvalen
