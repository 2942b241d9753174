#pragma once

#include <QString>
#include <stdexcept>

namespace quorvalen {

// A platform error of a channel call as it comes (code and message).
class PlatformCallError : public std::runtime_error {
public:
    PlatformCallError(const QString& code, const QString& message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code_(code), message_(message) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

// A call with no native side on this platform: "No implementation found for method <m> on channel <c>".
class MethodChannelMissing : public std::runtime_error {
public:
    MethodChannelMissing(const QString& method, const QString& channel)
        : std::runtime_error((QStringLiteral("No implementation found for method ") + method +
                              QStringLiteral(" on channel ") + channel)
                                 .toStdString()) {}
};

}  // namespace quorvalen
