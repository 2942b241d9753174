#pragma once

#include <QString>
#include <stdexcept>

namespace quorvalen {

// In index order; the user texts are chosen by it. Every failure of a connected link is `transport`.
enum class ProcessorLinkErrorKind {
    transport = 0,
    permissionDenied = 1,
    locationPermissionDenied = 2,
    bluetoothNotAuthorized = 3,
    bluetoothOff = 4,
    locationServicesOff = 5,
    bluetoothUnavailable = 6,
    scanFailed = 7,
};

// A failure of the processor link or of the search. Messages are fixed diagnostic texts.
class ProcessorLinkError : public std::runtime_error {
public:
    explicit ProcessorLinkError(const QString& message, ProcessorLinkErrorKind kind = ProcessorLinkErrorKind::transport)
        : std::runtime_error(("ProcessorLinkError: " + message).toStdString()), message_(message), kind_(kind) {}

    const QString& message() const { return message_; }
    ProcessorLinkErrorKind kind() const { return kind_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    QString message_;
    ProcessorLinkErrorKind kind_;
};

// The reply did not come in time, or the radio write failed.
class ProcessorLinkNoReply : public ProcessorLinkError {
public:
    using ProcessorLinkError::ProcessorLinkError;
};

// The line held text that no request asked for; nothing was sent.
class ProcessorLinkOutOfStep : public ProcessorLinkError {
public:
    using ProcessorLinkError::ProcessorLinkError;
};

inline QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace quorvalen
