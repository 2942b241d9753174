#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/channels/method_channel.h"
#include "platform/method_channels.h"

namespace quorvalen {

// A platform call that failed: no native handler, or the platform's error.
class KivoChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desk's side of "kivo_dj/background": the native foreground service with its notification, and
// the native side's requests to open the desk. Active only on Android unless told otherwise;
// inactive, every call does nothing and succeeds.
class PlatformKivoBackgroundChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "kivo_dj/background";

    explicit PlatformKivoBackgroundChannel(std::shared_ptr<platform::MethodChannels> channels,
                                           std::optional<bool> active = std::nullopt, QString name = kChannel);

    bool active() const { return active_; }
    // Throw KivoChannelError when the call fails.
    QCoro::Task<void> start(QString text, QString channelName);
    QCoro::Task<void> setText(QString text);
    QCoro::Task<void> stop();

    // A call from the native side: "openKivo" raises openKivoRequested (until disposed); any other
    // method is answered notImplemented, "kivo_dj/background has no " + the method.
    platform::MethodReply handleNativeCall(const QString& method);
    void dispose();

signals:
    void openKivoRequested();

private:
    QCoro::Task<void> call(QString method, QVariant arguments);

    MethodChannel channel_;
    bool active_;
    bool disposed_ = false;
};

}  // namespace quorvalen
