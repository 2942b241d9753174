/*
 * Turns alignment service errors and unreadable answers into localized text and a flow state
 * change that shows the error step.
 */
#include "screens/ai_alignment/controller/alignment_service_errors.h"

#include <QStringList>

#include "l10n/app_localizations.h"

namespace quorvalen {

std::optional<QString> refusalMessageForCode(const QString& code) {
    const AppLocalizations& texts = currentL10n();
    // The codes must match exactly, including case; any other code gives none, so the caller can
    // fall back to another text.
    if (code == QLatin1String("TOKEN_AUSENTE")) return texts.alignRefusalTokenMissing();
    if (code == QLatin1String("TOKEN_INVALIDO")) return texts.alignRefusalTokenInvalid();
    if (code == QLatin1String("CLIENTE_BLOQUEADO")) return texts.alignRefusalClientBlocked();
    if (code == QLatin1String("LIMITE_DE_USO")) return texts.alignRefusalRateLimited();
    return std::nullopt;
}

std::optional<QString> refusalMessageOf(const AiApiException& error) {
    // Codes without a text are passed over: an unknown code followed by LIMITE_DE_USO gives the
    // rate limit text.
    for (const AiBoundaryError& entry : error.errors())
        if (std::optional<QString> text = refusalMessageForCode(entry.code)) return text;
    return std::nullopt;
}

QStringList serviceMessagesOf(const AiApiException& error) {
    QStringList messages;
    for (const AiBoundaryError& entry : error.errors())
        if (!entry.messagePt.isEmpty()) messages << entry.messagePt;
    return messages;
}

QString unreadableAnswerText(const QString& detail) {
    return currentL10n().pick("The server's answer could not be read (" + detail + "). Try again, or end the session.",
                              "No se pudo leer la respuesta del servidor (" + detail +
                                  "). Inténtalo de nuevo o termina la sesión.",
                              "Não foi possível ler a resposta do servidor (" + detail +
                                  "). Tente de novo ou encerre a sessão.");
}

AiAlignmentFlowState::Changes serviceErrorChanges(const AiApiException& error) {
    // Fields not named here stay unset, and copyWith leaves those as they are, so the session and
    // its captures survive the error. Replacing the details even with an empty list keeps those of
    // an earlier error from showing.
    return {.step = AiAlignmentStep::error,
            .busy = false,
            .errorMessage = refusalMessageOf(error).value_or(error.message()),
            .errorDetails = serviceMessagesOf(error)};
}

}  // namespace quorvalen
