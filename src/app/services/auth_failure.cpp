/*
 * Turns an exception from an account operation into an AuthFailure, and an AuthFailure into
 * localized text. mapAuthError sorts by exception type: the two verification exceptions have fixed
 * codes, cloud errors go through the kServiceCodes table, and state errors go on to
 * mapStateOrUnsupportedError, which searches their wording. What matches nothing becomes generic
 * and carries its raw detail when there is one. authFailureMessage then picks a language table and
 * uses the enum value as its index, so the enum and the tables must keep the same order.
 */
#include "services/auth_failure.h"

#include <array>

#include "platform/cloud_auth.h"
#include "services/auth_service.h"

namespace quorvalen {
namespace {

struct ServiceCode {
    const char* code;
    AuthFailureCode failure;
};

// Compared exactly and case-sensitively with the cloud error's code. A code that is not listed
// here still gets reported: mapAuthError makes it generic and passes on the service's own message.
constexpr ServiceCode kServiceCodes[] = {
    {"invalid-email", AuthFailureCode::invalidEmail},
    {"missing-password", AuthFailureCode::missingPassword},
    {"invalid-credential", AuthFailureCode::invalidCredential},
    {"wrong-password", AuthFailureCode::wrongPassword},
    {"user-not-found", AuthFailureCode::userNotFound},
    {"email-already-in-use", AuthFailureCode::emailAlreadyInUse},
    {"email-not-verified", AuthFailureCode::emailNotVerified},
    {"weak-password", AuthFailureCode::weakPassword},
    {"network-request-failed", AuthFailureCode::networkRequestFailed},
    {"requires-recent-login", AuthFailureCode::recentLoginRequired},
};

// Relies on generic staying the last enumerator: its value 19 gives 20 codes. A code added after
// it would not be counted, so new ones go before it, with a text at the same position in each
// table.
constexpr int kCodeCount = static_cast<int>(AuthFailureCode::generic) + 1;

// Per language, in the order of AuthFailureCode; "%1" stands for the command phrase or the detail.
// The last two entries are the generic text with and without a detail.
using FailureTexts = std::array<const char*, kCodeCount + 1>;

// A forgotten entry still compiles: the later texts move up one place and std::array fills the end
// with a null pointer. An entry too many is a compile error.
constexpr FailureTexts kEnglish = {
    "Invalid e-mail.",
    "Password required.",
    "Invalid credentials.",
    "Incorrect password.",
    "User not found.",
    "This e-mail is already in use.",
    "Your e-mail is not verified yet. Check your inbox or resend the link.",
    "Account created, but we could not send the verification e-mail. Return to login to resend it.",
    "Weak password. Use at least 6 characters.",
    "Network failure. Check your connection.",
    "For security, sign in again before deleting your account.",
    "Operation canceled.",
    "Apple authorization failed.",
    "Firebase is not configured yet. Run \"%1\".",
    "Google Sign-In on Android requires serverClientId. Set GOOGLE_SERVER_CLIENT_ID.",
    "Google did not return authentication token.",
    "Apple did not return authentication token.",
    "Google login is not available on this platform.",
    "Apple login is not available on this platform.",
    "Authentication error: %1",
    "Authentication failed.",
};

// The verification text is two adjacent literals that join into the single entry 7. A comma lost
// between two messages would join them in the same way and shift those that follow.
constexpr FailureTexts kSpanish = {
    "Correo electrónico no válido.",
    "Contraseña obligatoria.",
    "Credenciales no válidas.",
    "Contraseña incorrecta.",
    "Usuario no encontrado.",
    "Este correo electrónico ya está en uso.",
    "Tu correo electrónico aún no está verificado. Revisa tu bandeja de entrada o reenvía el enlace.",
    "Cuenta creada, pero no pudimos enviar el correo de verificación. Vuelve al inicio de sesión para "
    "reenviarlo.",
    "Contraseña débil. Usa al menos 6 caracteres.",
    "Fallo de red. Revisa tu conexión.",
    "For security, sign in again before deleting your account.",
    "Operación cancelada.",
    "La autorización de Apple falló.",
    "Firebase aún no está configurado. Ejecuta \"%1\".",
    "Google Sign-In en Android requiere serverClientId. Define GOOGLE_SERVER_CLIENT_ID.",
    "Google no devolvió el token de autenticación.",
    "Apple no devolvió el token de autenticación.",
    "El inicio de sesión con Google no está disponible en esta plataforma.",
    "El inicio de sesión con Apple no está disponible en esta plataforma.",
    "Error de autenticación: %1",
    "La autenticación falló.",
};

// These are display texts only. The unaccented Portuguese phrases that mapStateOrUnsupportedError
// looks for are separate, so rewording an entry here does not change the mapping.
constexpr FailureTexts kPortuguese = {
    "E-mail inválido.",
    "Senha obrigatória.",
    "Credenciais inválidas.",
    "Senha incorreta.",
    "Usuário não encontrado.",
    "Este e-mail já está em uso.",
    "Seu e-mail ainda não foi verificado. Confira sua caixa de entrada ou reenvie o link.",
    "Conta criada, mas não foi possível enviar o e-mail de verificação. Volte ao login para reenviá-lo.",
    "Senha fraca. Use pelo menos 6 caracteres.",
    "Falha de rede. Verifique sua conexão.",
    "Por segurança, entre novamente antes de excluir sua conta.",
    "Operação cancelada.",
    "A autorização da Apple falhou.",
    "O Firebase ainda não foi configurado. Rode \"%1\".",
    "O Google Sign-In no Android exige serverClientId. Defina GOOGLE_SERVER_CLIENT_ID.",
    "O Google não retornou o token de autenticação.",
    "A Apple não retornou o token de autenticação.",
    "O login com Google não está disponível nesta plataforma.",
    "O login com Apple não está disponível nesta plataforma.",
    "Erro de autenticação: %1",
    "Falha na autenticação.",
};

// The comparison is exact, so "pt" selects Portuguese while "PT" or "pt-BR" would get English. The
// tables are constants, so the returned reference stays valid.
const FailureTexts& textsFor(const AppLocale& locale) {
    if (locale.languageCode == "pt") return kPortuguese;
    if (locale.languageCode == "es") return kSpanish;
    return kEnglish;
}

}  // namespace

// The first matching rule wins. Matching ignores case but not accents: "nao esta disponivel" is
// found, the accented spelling is not. Changing the wording of a thrown state error can therefore
// change its code.
AuthFailure mapStateOrUnsupportedError(const QString& text) {
    const QString lower = text.toLower();
    const QString phrase = QString::fromUtf8(kCloudConfigurationCommand).toLower();
    if (lower.contains("serverclientid")) return {AuthFailureCode::missingGoogleServerClientId, std::nullopt};
    // Both parts are needed. AuthService::notConfiguredMessage contains "Firebase" and the command
    // phrase, so it lands here and is shown again in the user's language.
    if (lower.contains(phrase) && lower.contains("firebase")) return {AuthFailureCode::firebaseNotConfigured, std::nullopt};
    if (lower.contains("google") && lower.contains("retornou token")) return {AuthFailureCode::googleTokenMissing, std::nullopt};
    if (lower.contains("apple") && lower.contains("retornou token")) return {AuthFailureCode::appleTokenMissing, std::nullopt};
    if (lower.contains("google") && lower.contains("nao esta disponivel"))
        return {AuthFailureCode::googleUnavailable, std::nullopt};
    if (lower.contains("apple") && lower.contains("nao esta disponivel"))
        return {AuthFailureCode::appleUnavailable, std::nullopt};
    // For example, AuthService::kNoTokenForDeletion names Firebase but not the command, so it ends
    // here and its Portuguese text becomes the detail.
    return {AuthFailureCode::generic, text};
}

// The pointer must hold an exception, since rethrowing a null one is undefined. The exceptions
// declared with AuthService derive from std::runtime_error, so their handlers have to stand before
// the std::exception one or they would lose their codes.
AuthFailure mapAuthError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EmailNotVerifiedException&) {
        return {AuthFailureCode::emailNotVerified, std::nullopt};
    } catch (const EmailVerificationSendFailedException&) {
        return {AuthFailureCode::emailVerificationSendFailed, std::nullopt};
    } catch (const platform::CloudAuthError& cloud) {
        for (const ServiceCode& entry : kServiceCodes)
            if (cloud.code() == QLatin1String(entry.code)) return {entry.failure, std::nullopt};
        // With an unlisted code, the message is the detail if there is one, otherwise the code
        // itself, so the user sees at least the code.
        return {AuthFailureCode::generic, cloud.message().isEmpty() ? cloud.code() : cloud.message()};
    } catch (const AuthStateError& state) {
        return mapStateOrUnsupportedError(QString::fromUtf8(state.what()));
    } catch (const std::exception& other) {
        return {AuthFailureCode::generic, QString::fromUtf8(other.what())};
    } catch (...) {
        return {AuthFailureCode::generic, std::nullopt};
    }
}

QString authFailureMessage(const AppLocale& locale, const AuthFailure& failure) {
    const FailureTexts& texts = textsFor(locale);
    const int index = static_cast<int>(failure.code);
    // The command is filled in here rather than carried in the failure, whose message is empty for
    // this code.
    if (failure.code == AuthFailureCode::firebaseNotConfigured)
        return QString::fromUtf8(texts[index]).arg(kCloudConfigurationCommand);
    if (failure.code == AuthFailureCode::generic) {
        if (failure.message && !failure.message->isEmpty()) return QString::fromUtf8(texts[index]).arg(*failure.message);
        // Index 20, one past the last code, is the generic text without a placeholder. It keeps a
        // missing or empty detail from showing as "Authentication error: " with nothing after it.
        return QString::fromUtf8(texts[kCodeCount]);
    }
    return QString::fromUtf8(texts[index]);
}

}  // namespace quorvalen
