/*
 * Checks how a refusal by the AI service becomes what the user reads. A list of error codes is
 * turned into one sentence in the active language, and an exception into the state changes that
 * end the flow in its error step. The texts depend on the active locale, so the fixture sets
 * English before a test and clears the cached locale after it.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_service_errors.h"

namespace quorvalen {
namespace {

class ServiceErrors : public ::testing::Test {
protected:
    void SetUp() override { syncActiveLocale(AppLocale::fromTag("en")); }
    void TearDown() override { clearActiveLocaleCache(); }

    // The codes keep their order, since the lookup depends on it, and the messages differ from the
    // expected texts, so a match can come only from the code.
    static AiApiException refusedWith(const QStringList& codes) {
        QList<AiBoundaryError> errors;
        for (const QString& code : codes) errors.append({code, "mensagem " + code});
        return AiApiException(403, "Request refused (403).", errors);
    }
};

// A code without a text is passed over and does not end the search: DESCONHECIDO, TOKEN_INVALIDO
// gives the expired-session text. Matching is case-sensitive, so limite_de_uso gives nullopt.
TEST_F(ServiceErrors, TheFirstCodeWithATextNamesTheRefusal) {
    const struct {
        QStringList codes;
        std::optional<QString> text;
    } cases[] = {
        {{"TOKEN_AUSENTE"}, "This server does not accept this version of the app yet. Talk to Tolvar."},
        {{"TOKEN_INVALIDO"}, "Your session expired. Sign in again to carry on."},
        {{"CLIENTE_BLOQUEADO"}, "Your access to AI alignment is suspended. Talk to Tolvar to release it."},
        {{"LIMITE_DE_USO", "TOKEN_INVALIDO"}, "Too many sessions in a short time. Wait a few minutes and try again."},
        {{"DESCONHECIDO", "TOKEN_INVALIDO"}, "Your session expired. Sign in again to carry on."},
        {{"ROTULO_INCOMPATIVEL"}, std::nullopt},
        {{"limite_de_uso"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes.join(", ").toStdString());
        EXPECT_EQ(refusalMessageOf(refusedWith(c.codes)), c.text);
    }
}

TEST_F(ServiceErrors, AReportedErrorEndsInTheErrorStepWithTheServicesMessagesAsDetails) {
    // Starts busy and measuring, so the checks fail if the changes leave out the step or the busy
    // flag.
    AiAlignmentFlowState busy = AiAlignmentFlowState{}.copyWith({.step = AiAlignmentStep::measuring, .busy = true});
    const AiAlignmentFlowState refused = busy.copyWith(serviceErrorChanges(
        AiApiException(429, "Request refused (429).", {{"LIMITE_DE_USO", "Muitas sessões"}, {"OUTRO", ""}})));
    EXPECT_EQ(refused.step, AiAlignmentStep::error);
    EXPECT_FALSE(refused.busy);
    EXPECT_EQ(refused.errorMessage, "Too many sessions in a short time. Wait a few minutes and try again.");
    EXPECT_EQ(refused.errorDetails, QStringList{"Muitas sessões"}) << "empty messages are left out";

    const AiAlignmentFlowState unknown =
        busy.copyWith(serviceErrorChanges(AiApiException(500, "The server failed (500).", {{"X", "falhou"}})));
    EXPECT_EQ(unknown.errorMessage, "The server failed (500).") << "without a known code the exception's message";
    EXPECT_EQ(unknown.errorDetails, QStringList{"falhou"});
}

}  // namespace
}  // namespace quorvalen
