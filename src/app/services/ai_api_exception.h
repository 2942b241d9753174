#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quorvalen {

// One entry of the alignment service's error list.
struct AiBoundaryError {
    QString code;
    QString messagePt;
};

// Every failure of an alignment service request. The message is a user text; the status is
// absent for a time-out, a network failure and a missing or unusable token.
class AiApiException : public std::runtime_error {
public:
    AiApiException(std::optional<int> statusCode, QString message, QList<AiBoundaryError> errors = {});

    const std::optional<int>& statusCode() const { return statusCode_; }
    const QString& message() const { return message_; }
    const QList<AiBoundaryError>& errors() const { return errors_; }
    // True when the service refused a measurement whose way labels do not match the session.
    bool isLabelMismatch() const;
    // "AiApiException(" + status or "null" + "): " + message.
    QString text() const;

private:
    std::optional<int> statusCode_;
    QString message_;
    QList<AiBoundaryError> errors_;
};

}  // namespace quorvalen
