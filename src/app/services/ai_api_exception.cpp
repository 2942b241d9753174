/*
 * Builds the alignment service's exception, giving what() and text() the same wording through one
 * shared helper.
 */
#include "services/ai_api_exception.h"

namespace quorvalen {

namespace {

QString textForm(const std::optional<int>& status, const QString& message) {
    return "AiApiException(" + (status ? QString::number(*status) : QString("null")) + "): " + message;
}

}  // namespace

// The base class is initialised first, so textForm reads the message before it is moved into
// message_; moving it any earlier would leave what() without its text.
AiApiException::AiApiException(std::optional<int> statusCode, QString message, QList<AiBoundaryError> errors)
    : std::runtime_error(textForm(statusCode, message).toStdString()),
      statusCode_(statusCode),
      message_(std::move(message)),
      errors_(std::move(errors)) {}

bool AiApiException::isLabelMismatch() const {
    for (const AiBoundaryError& error : errors_)
        if (error.code == "ROTULO_INCOMPATIVEL") return true;
    return false;
}

QString AiApiException::text() const { return textForm(statusCode_, message_); }

}  // namespace quorvalen
