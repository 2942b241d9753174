#pragma once

// Named message channels between the application module and native handlers of its own
// ("quorvalen/...", "kivo_dj/..."). Arguments and replies are plain values: null, booleans,
// numbers, texts, lists and maps with text keys.

#include <QString>
#include <QVariant>
#include <functional>

namespace quorvalen::platform {

struct MethodReply {
    enum class Kind {
        success,         // value holds the reply (null when the handler answered nothing)
        error,           // the handler reported a platform error
        notImplemented,  // no handler for the channel or the method
    };
    Kind kind = Kind::notImplemented;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;
};

class MethodChannels {
public:
    virtual ~MethodChannels() = default;
    // Sends one call to the channel's native handler. reply is called once, on the calling thread.
    virtual void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                              std::function<void(MethodReply)> reply) = 0;
};

}  // namespace quorvalen::platform
