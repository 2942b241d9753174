#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "models/app_locale.h"

namespace quorvalen {

enum class AuthFailureCode {
    invalidEmail,
    missingPassword,
    invalidCredential,
    wrongPassword,
    userNotFound,
    emailAlreadyInUse,
    emailNotVerified,
    emailVerificationSendFailed,
    weakPassword,
    networkRequestFailed,
    recentLoginRequired,
    operationCancelled,
    appleAuthorizationFailed,
    firebaseNotConfigured,
    missingGoogleServerClientId,
    googleTokenMissing,
    appleTokenMissing,
    googleUnavailable,
    appleUnavailable,
    generic,
};

struct AuthFailure {
    AuthFailureCode code = AuthFailureCode::generic;
    // The raw detail of a failure without a code of its own.
    std::optional<QString> message;

    bool operator==(const AuthFailure&) const = default;
};

// The failure an account operation's error stands for.
AuthFailure mapAuthError(const std::exception_ptr& error);
// The text rules for state errors: configuration and provider phrases, else generic with the text.
AuthFailure mapStateOrUnsupportedError(const QString& text);

// The failure's text in the locale's language (Portuguese, Spanish, otherwise English).
QString authFailureMessage(const AppLocale& locale, const AuthFailure& failure);

}  // namespace quorvalen
