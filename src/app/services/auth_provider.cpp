/*
 * Runs account actions for the screens and publishes their state through the changed signal. An
 * action calls begin, awaits the matching AuthService operation, and ends in succeed or fail, so
 * busy_, error_ and user_ are updated before each signal. The service's state listener also writes
 * user_, which covers sign-in changes that no action here started. getIdToken stays outside this
 * cycle and leaves the state alone.
 */
#include "services/auth_provider.h"

#include "core/async/detach.h"

namespace quorvalen {

// user_ is read from service_, which works because the header declares service_ before user_;
// members are initialized in declaration order, whatever the order written here.
AuthProvider::AuthProvider(bool cloudReady, std::shared_ptr<platform::CloudAuth> cloudAuth,
                           std::shared_ptr<AccountErasureClient> erasure)
    : cloudReady_(cloudReady),
      service_(cloudReady, std::move(cloudAuth), std::move(erasure)),
      user_(service_.currentUser()) {
    subscription_ = service_.listen([this](const std::optional<AuthUser>& user) {
        user_ = user;
        emit changed();
    });
}

// The listener captures this, so it has to be removed before the object goes. The cleared flag
// stops a sign-out that signOut has queued but not yet begun.
AuthProvider::~AuthProvider() {
    *alive_ = false;
    service_.stopListening(subscription_);
}

void AuthProvider::clearError() {
    if (!error_) return;
    error_.reset();
    emit changed();
}

// Drops the previous failure, so lastFailure refers to the latest action.
void AuthProvider::begin() {
    busy_ = true;
    error_.reset();
    emit changed();
}

// rereadUser is true for actions that can change who is signed in, so that user_ is current before
// the signal goes out even if the listener has not run yet.
void AuthProvider::succeed(bool rereadUser) {
    if (rereadUser) user_ = service_.currentUser();
    busy_ = false;
    emit changed();
}

// Called from within catch blocks, where std::current_exception is not null, as mapAuthError
// requires.
void AuthProvider::fail(const std::exception_ptr& error) {
    error_ = mapAuthError(error);
    busy_ = false;
    emit changed();
}

QCoro::Task<bool> AuthProvider::signInWithEmailAndPassword(QString email, QString password) {
    begin();
    try {
        co_await service_.signInWithEmailAndPassword(email.trimmed(), password);
    } catch (...) {
        fail(std::current_exception());
        co_return false;
    }
    succeed(true);
    co_return true;
}

QCoro::Task<bool> AuthProvider::createUserWithEmailAndPassword(QString email, QString languageCode,
                                                               QString password) {
    begin();
    try {
        co_await service_.createUserWithEmailAndPassword(email.trimmed(), languageCode, password);
    } catch (...) {
        fail(std::current_exception());
        co_return false;
    }
    succeed(true);
    co_return true;
}

QCoro::Task<std::optional<EmailVerificationFlowResult>> AuthProvider::resendEmailVerification(QString email,
                                                                                             QString languageCode,
                                                                                             QString password) {
    begin();
    EmailVerificationFlowResult result;
    try {
        result = co_await service_.resendEmailVerification(email.trimmed(), languageCode, password);
    } catch (...) {
        fail(std::current_exception());
        co_return std::nullopt;
    }
    // The user is not read again here; if the address turned out to be verified, user_ follows
    // through the state listener.
    succeed(false);
    co_return result;
}

QCoro::Task<bool> AuthProvider::sendPasswordResetEmail(QString email, QString languageCode) {
    begin();
    try {
        co_await service_.sendPasswordResetEmail(email.trimmed(), languageCode);
    } catch (const platform::CloudAuthError& error) {
        // An unknown address falls through to succeed, so the caller sees the same result as for a
        // known one and lastFailure stays empty.
        if (error.code() != "user-not-found") {
            fail(std::current_exception());
            co_return false;
        }
    } catch (...) {
        fail(std::current_exception());
        co_return false;
    }
    succeed(false);
    co_return true;
}

QCoro::Task<bool> AuthProvider::signOutAsync() {
    begin();
    try {
        co_await service_.signOut();
    } catch (...) {
        fail(std::current_exception());
        co_return false;
    }
    succeed(true);
    co_return true;
}

QCoro::Task<std::optional<AccountDeletionOutcome>> AuthProvider::deleteAccount() {
    begin();
    AccountDeletionOutcome outcome;
    try {
        outcome = co_await service_.deleteAccount();
    } catch (...) {
        fail(std::current_exception());
        co_return std::nullopt;
    }
    // Reached even when the erasure request failed or Apple access remains: those come back as
    // flags in the outcome, not as lastFailure.
    succeed(true);
    co_return outcome;
}

void AuthProvider::signOut() {
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine's frame while captures would end with the temporary lambda. The
    // shared flag outlives the provider and can be checked before self is used.
    detach([](AuthProvider* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        if (*alive) co_await self->signOutAsync();
    }(this, alive_), "auth_provider");
}

QCoro::Task<std::optional<QString>> AuthProvider::getIdToken(bool forceRefresh) {
    co_return co_await service_.getIdToken(forceRefresh);
}

}  // namespace quorvalen
