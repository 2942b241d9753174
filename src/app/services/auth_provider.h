#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "platform/cloud_auth.h"
#include "services/auth_failure.h"
#include "services/auth_service.h"

namespace quorvalen {

using AuthUser = platform::CloudAuthUser;

// The app-wide account object: the signed-in user, whether an account action runs and the last
// failure. Actions never throw towards a screen: a failure sets lastFailure and gives the
// neutral value.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    // Without the cloud (flag off or no service) nobody is ever signed in.
    AuthProvider(bool cloudReady, std::shared_ptr<platform::CloudAuth> cloudAuth,
                 std::shared_ptr<AccountErasureClient> erasure = nullptr);
    ~AuthProvider() override;

    bool cloudReady() const { return cloudReady_; }
    std::optional<AuthUser> currentUser() const { return user_; }
    bool isBusy() const { return busy_; }
    std::optional<AuthFailure> lastFailure() const { return error_; }
    // Notifies only when a failure was set.
    void clearError();

    // E-mail addresses are trimmed here; passwords pass as typed.
    QCoro::Task<bool> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<bool> createUserWithEmailAndPassword(QString email, QString languageCode, QString password);
    QCoro::Task<std::optional<EmailVerificationFlowResult>> resendEmailVerification(QString email,
                                                                                   QString languageCode,
                                                                                   QString password);
    // An address without an account counts as success.
    QCoro::Task<bool> sendPasswordResetEmail(QString email, QString languageCode);
    QCoro::Task<bool> signOutAsync();
    // None when the deletion failed (the failure is lastFailure).
    QCoro::Task<std::optional<AccountDeletionOutcome>> deleteAccount();
    // Starts the sign-out; its failure shows as lastFailure.
    void signOut();

    // Straight to the service: none without a signed-in user, service errors propagate.
    QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh = false);

signals:
    void changed();

private:
    void begin();
    void succeed(bool rereadUser);
    void fail(const std::exception_ptr& error);

    bool cloudReady_;
    AuthService service_;
    std::optional<AuthUser> user_;
    bool busy_ = false;
    std::optional<AuthFailure> error_;
    int subscription_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvalen
