#pragma once

#include <QString>
#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

// The user text that replaces one alignment service error code; none for a code without one.
std::optional<QString> refusalMessageForCode(const QString& code);
// The text of the first error in the list whose code has one; none when no code has.
std::optional<QString> refusalMessageOf(const AiApiException& error);
// The service's own messages of a refusal ("messagePt"), the empty ones left out.
QStringList serviceMessagesOf(const AiApiException& error);
// How a service error is shown: step error, not busy, the refusal text or else the exception's
// message, and the service's non-empty messages as details.
AiAlignmentFlowState::Changes serviceErrorChanges(const AiApiException& error);
// The text shown when an answer the service accepted cannot be read.
QString unreadableAnswerText(const QString& detail);

}  // namespace quorvalen
