/*
 * Carries out account operations on the cloud authentication service and enforces that an address
 * is verified before its user stays signed in. Operations that need the cloud get it from
 * requireFirebaseAuth, which throws when auth_ is null; reading the user, listening, getIdToken
 * and signOut do nothing or return empty instead. Sign-in and resend reload the user before
 * checking verification, and sign out again if it is still missing. Deletion has a point of no
 * return: failures before deleteCurrentUser are thrown, while a failed erasure request after it is
 * recorded in the outcome.
 */
#include "services/auth_service.h"

#include <QDebug>

namespace quorvalen {

QString AccountDeletionOutcome::text() const {
    const auto flag = [](bool value) { return QString(value ? "true" : "false"); };
    return "AccountDeletionOutcome(erasureRequestFailed: " + flag(erasureRequestFailed) +
           ", appleAccessNotRevoked: " + flag(appleAccessNotRevoked) + ")";
}

// Dropping the service when the flag is off leaves a null auth_ as the one sign of a missing
// cloud, so the methods need not check the flag.
AuthService::AuthService(bool cloudReady, std::shared_ptr<platform::CloudAuth> cloudAuth,
                         std::shared_ptr<AccountErasureClient> erasure)
    : auth_(cloudReady ? std::move(cloudAuth) : nullptr), erasure_(std::move(erasure)) {}

// mapStateOrUnsupportedError recognizes this text by "firebase" and the command phrase; without
// either, the user would get the generic failure.
QString AuthService::notConfiguredMessage() {
    return QString("Firebase ainda nao foi configurado. Rode \"%1\".").arg(kCloudConfigurationCommand);
}

platform::CloudAuth& AuthService::requireFirebaseAuth() const {
    if (!auth_) throw AuthStateError(notConfiguredMessage().toStdString());
    return *auth_;
}

std::optional<platform::CloudAuthUser> AuthService::currentUser() const {
    return auth_ ? auth_->currentUser() : std::nullopt;
}

int AuthService::listen(platform::CloudAuth::StateListener listener) {
    return auth_ ? auth_->addStateListener(std::move(listener)) : 0;
}

// Id 0 is what listen returns without a cloud, so it is skipped here.
void AuthService::stopListening(int id) {
    if (auth_ && id != 0) auth_->removeStateListener(id);
}

// " PT " gives "pt", but "en-US" gives an empty string because regions are not cut off.
QString AuthService::normalizeSupportedLanguageCode(const QString& code) {
    const QString normalized = code.trimmed().toLower();
    return normalized == "pt" || normalized == "en" || normalized == "es" ? normalized : QString();
}

// An unsupported code leaves the service's language as it was and does not fail.
void AuthService::setEmailActionLanguageCode(const QString& code) {
    const QString supported = normalizeSupportedLanguageCode(code);
    if (!supported.isEmpty()) requireFirebaseAuth().setLanguageCode(supported);
}

// Uses auth_ unchecked, so callers must have passed requireFirebaseAuth and reloaded the user. The
// current user is preferred because the credential dates from before the reload and may still say
// unverified.
bool AuthService::verifiedAfterReload(const platform::CloudAuthCredential& credential) const {
    const auto current = auth_->currentUser();
    if (current) return current->emailVerified;
    return credential.user && credential.user->emailVerified;
}

QCoro::Task<std::optional<QString>> AuthService::getIdToken(bool forceRefresh) {
    if (!auth_ || !auth_->currentUser()) co_return std::nullopt;
    co_return co_await auth_->getIdToken(forceRefresh);
}

QCoro::Task<platform::CloudAuthCredential> AuthService::signInWithEmailAndPassword(QString email, QString password) {
    platform::CloudAuth& auth = requireFirebaseAuth();
    platform::CloudAuthCredential credential = co_await auth.signInWithEmailAndPassword(email, password);
    if (credential.user) {
        co_await auth.reloadCurrentUser();
        if (!verifiedAfterReload(credential)) {
            // The service has already signed the user in at this point, so the session must be
            // ended before the refusal is thrown.
            co_await signOut();
            throw EmailNotVerifiedException();
        }
    }
    co_return credential;
}

QCoro::Task<platform::CloudAuthCredential> AuthService::createUserWithEmailAndPassword(QString email,
                                                                                      QString languageCode,
                                                                                      QString password) {
    platform::CloudAuth& auth = requireFirebaseAuth();
    platform::CloudAuthCredential credential = co_await auth.createUserWithEmailAndPassword(email, password);
    // The failure is kept in a flag because C++ does not allow co_await inside a catch block, and
    // the sign-out has to run whether or not the mail was sent.
    bool sendFailed = false;
    try {
        setEmailActionLanguageCode(languageCode);
        if (credential.user) co_await auth.sendEmailVerification();
    } catch (...) {
        sendFailed = true;
    }
    // A new account does not stay signed in: its address is still unverified. If the mail failed,
    // the account exists all the same, which the exception's text says.
    co_await signOut();
    if (sendFailed) throw EmailVerificationSendFailedException();
    co_return credential;
}

QCoro::Task<EmailVerificationFlowResult> AuthService::resendEmailVerification(QString email, QString languageCode,
                                                                              QString password) {
    platform::CloudAuth& auth = requireFirebaseAuth();
    // Signing in comes first because the mail is sent for the current user, which is also why the
    // password is needed.
    platform::CloudAuthCredential credential = co_await auth.signInWithEmailAndPassword(email, password);
    if (!credential.user) throw AuthStateError(kNoSignedInUser);
    co_await auth.reloadCurrentUser();
    // Already verified, so no mail is sent and the session just opened is kept. This is the one
    // path here that ends signed in.
    if (verifiedAfterReload(credential)) co_return EmailVerificationFlowResult::signedIn;
    bool sendFailed = false;
    try {
        setEmailActionLanguageCode(languageCode);
        co_await auth.sendEmailVerification();
    } catch (...) {
        sendFailed = true;
    }
    co_await signOut();
    if (sendFailed) throw EmailVerificationSendFailedException();
    co_return EmailVerificationFlowResult::emailSent;
}

QCoro::Task<void> AuthService::sendPasswordResetEmail(QString email, QString languageCode) {
    platform::CloudAuth& auth = requireFirebaseAuth();
    setEmailActionLanguageCode(languageCode);
    co_await auth.sendPasswordResetEmail(email);
}

QCoro::Task<void> AuthService::signOut() {
    if (!auth_) co_return;
    co_await auth_->signOut();
}

// The order matters: the token is fetched while the account still exists, then the account is
// deleted, then the token authorizes the erasure request. A missing token stops the deletion,
// since the data could not be erased afterwards.
QCoro::Task<AccountDeletionOutcome> AuthService::deleteAccount() {
    platform::CloudAuth& auth = requireFirebaseAuth();
    const std::optional<platform::CloudAuthUser> user = auth.currentUser();
    if (!user) throw AuthStateError(kNoSignedInUser);
    AccountDeletionOutcome outcome;
    // revokeAppleAccessWhereOffered returns false on this platform, so an account linked to Apple
    // gets this flag set.
    if (user->providerIds.contains(kAppleProviderId)) outcome.appleAccessNotRevoked = !revokeAppleAccessWhereOffered();
    const std::optional<QString> token = co_await auth.getIdToken(true);
    if (!token || token->isEmpty()) throw AuthStateError(kNoTokenForDeletion);
    co_await auth.deleteCurrentUser();

    // The account is gone: whatever the erasure request gives, it is reported, never thrown.
    try {
        // Thrown to reach the std::exception handler below, so a missing client is logged and
        // flagged like a failed request.
        if (!erasure_) throw std::runtime_error("no erasure client");
        co_await erasure_->requestErasure(*token);
    } catch (const AccountErasureException& error) {
        qWarning().noquote() << "account_erasure_failed: " + error.text();
        outcome.erasureRequestFailed = true;
    } catch (const std::exception& error) {
        qWarning().noquote() << "account_erasure_failed: " + QString::fromStdString(error.what());
        outcome.erasureRequestFailed = true;
    } catch (...) {
        qWarning().noquote() << "account_erasure_failed: unknown error";
        outcome.erasureRequestFailed = true;
    }
    co_await signOutAfterDeletion();
    co_return outcome;
}

QCoro::Task<void> AuthService::signOutAfterDeletion() {
    // Holds the error code of a refused sign-out, which is logged and not passed on, because the
    // account has already been deleted by then.
    std::optional<QString> refusal;
    try {
        co_await signOut();
    } catch (const platform::CloudAuthError& error) {
        refusal = error.code();
    }
    if (refusal) qWarning().noquote() << "sign_out_after_deletion_failed: " + *refusal;
}

}  // namespace quorvalen
