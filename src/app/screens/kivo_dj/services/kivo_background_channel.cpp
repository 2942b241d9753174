/*
 * Sends start, setText and stop to the platform side over one method channel and answers the
 * openKivo call that comes back. The three senders go through call, which turns the result into a
 * plain return or a KivoChannelError; handleNativeCall works the other way and emits
 * openKivoRequested.
 */
#include "screens/kivo_dj/services/kivo_background_channel.h"

#include <QVariantMap>

#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

// An empty active falls back to kivoOnAndroid(). On an inactive channel start, setText and stop
// end without an error and send nothing.
PlatformKivoBackgroundChannel::PlatformKivoBackgroundChannel(std::shared_ptr<platform::MethodChannels> channels,
                                                             std::optional<bool> active, QString name)
    : channel_(std::move(name), std::move(channels)), active_(active.value_or(kivoOnAndroid())) {}

QCoro::Task<void> PlatformKivoBackgroundChannel::call(QString method, QVariant arguments) {
    if (!active_) co_return;
    // Kept because method is moved into invoke, and the error texts still need the name.
    const QString name = method;
    auto invoking = channel_.invoke(std::move(method), std::move(arguments));
    const MethodChannel::Result result = co_await std::move(invoking);
    switch (result.outcome) {
        case MethodChannel::Outcome::reply:
            co_return;
        // With an empty errorMessage the joined text would end in a space, which trimmed removes.
        case MethodChannel::Outcome::platformError:
            throw KivoChannelError((channel_.name() + QStringLiteral(" ") + name + QStringLiteral(": ") +
                                    result.errorCode + QStringLiteral(" ") + result.errorMessage)
                                       .trimmed()
                                       .toStdString());
        case MethodChannel::Outcome::noHandler:
        case MethodChannel::Outcome::timedOut:
            break;
    }
    // Reached by noHandler and timedOut alike, so a caller cannot tell the two apart by the text.
    throw KivoChannelError(
        (QStringLiteral("No implementation found for method ") + name + QStringLiteral(" on channel ") + channel_.name())
            .toStdString());
}

QCoro::Task<void> PlatformKivoBackgroundChannel::start(QString text, QString channelName) {
    QVariantMap arguments{{QStringLiteral("text"), text}, {QStringLiteral("channelName"), channelName}};
    auto calling = call(QStringLiteral("start"), arguments);
    co_await std::move(calling);
}

QCoro::Task<void> PlatformKivoBackgroundChannel::setText(QString text) {
    auto calling = call(QStringLiteral("setText"), text);
    co_await std::move(calling);
}

QCoro::Task<void> PlatformKivoBackgroundChannel::stop() {
    auto calling = call(QStringLiteral("stop"), QVariant());
    co_await std::move(calling);
}

platform::MethodReply PlatformKivoBackgroundChannel::handleNativeCall(const QString& method) {
    platform::MethodReply reply;
    if (method == QLatin1String("openKivo")) {
        reply.kind = platform::MethodReply::Kind::success;
        // After dispose the call is still answered with success, but no signal goes out.
        if (!disposed_) emit openKivoRequested();
        return reply;
    }
    reply.kind = platform::MethodReply::Kind::notImplemented;
    reply.errorMessage = channel_.name() + QStringLiteral(" has no ") + method;
    return reply;
}

// Silences the signal only; on an active channel start, setText and stop are still sent
// afterwards.
void PlatformKivoBackgroundChannel::dispose() { disposed_ = true; }

}  // namespace quorvalen
