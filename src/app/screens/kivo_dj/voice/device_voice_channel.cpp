/*
 * Turns voice requests into calls on the platform method channel, and their outcomes into desk
 * types or exceptions. The public calls go through guarded, which picks a channel with or without
 * a time limit and sorts the outcome; listVoices and synthesize then check the shape of the reply
 * before they read it. Only cancelAfterSilence opens a channel of its own, because guarded is what
 * starts it. Nothing stored here changes between calls.
 */
#include "screens/kivo_dj/voice/device_voice_channel.h"

#include <QVariantMap>

#include "core/async/detach.h"
#include "core/channels/method_channel_errors.h"
#include "screens/kivo_dj/voice/voice_failure.h"

namespace quorvalen {

namespace {

QString channelName() { return QString::fromLatin1(kKivoVoiceChannel); }

}  // namespace

DeviceVoiceChannel::DeviceVoiceChannel(std::shared_ptr<platform::MethodChannels> channels, Scheduler& scheduler,
                                       Millis callTimeout)
    : channels_(std::move(channels)), scheduler_(&scheduler), callTimeout_(callTimeout) {}

std::optional<VoiceFailureReason> DeviceVoiceChannel::reasonOf(const QString& code) {
    // Only the codes listed in kVoiceChannelCodes are tried, so the name of a reason outside that
    // list gives none.
    for (const VoiceFailureReason reason : kVoiceChannelCodes)
        if (code == voiceFailureReasonName(reason)) return reason;
    return std::nullopt;
}

QCoro::Task<QVariant> DeviceVoiceChannel::guarded(QString method, QVariant arguments, std::optional<Millis> limit) const {
    const MethodChannel channel = limit ? MethodChannel(channelName(), channels_, scheduler_, *limit)
                                        : MethodChannel(channelName(), channels_);
    // Copied because method is moved into the call below, while the errors further down still need
    // the name.
    const QString name = method;
    auto invoking = channel.invoke(std::move(method), std::move(arguments));
    const MethodChannel::Result result = co_await std::move(invoking);
    switch (result.outcome) {
    case MethodChannel::Outcome::reply:
        co_return result.value;
    case MethodChannel::Outcome::timedOut: {
        // Detached so that the caller gets the time-out at once; awaiting the cancel here could
        // hold it up for another kCancelLimit.
        detach(cancelAfterSilence(), "kivo_voice");
        const auto cause = std::make_exception_ptr(std::runtime_error(
            QStringLiteral("%1 timed out after %2 ms").arg(name).arg(limit->count()).toStdString()));
        throw VoiceFailure(VoiceFailureReason::timedOut, cause);
    }
    case MethodChannel::Outcome::platformError: {
        const PlatformCallError error(result.errorCode, result.errorMessage);
        // Both conditions count: an unlisted code, or a listed one on a call without a limit such
        // as cancel, leaves as the plain PlatformCallError.
        if (const auto reason = reasonOf(result.errorCode); reason && limit)
            throw VoiceFailure(*reason, std::make_exception_ptr(error));
        throw error;
    }
    case MethodChannel::Outcome::noHandler:
        break;
    }
    throw MethodChannelMissing(name, channel.name());
}

QCoro::Task<QList<RawVoice>> DeviceVoiceChannel::listVoices() const {
    const QVariantMap arguments{{QStringLiteral("timeoutMs"), qint64(callTimeout_.count())}};
    // The native side is told one time-out while the desk waits for two. With 10 s, timeoutMs is
    // 10000 and the guard gives up after 20000 ms, so an answer sent right at the native limit can
    // still arrive.
    auto calling = guarded(QStringLiteral("listVoices"), arguments, callTimeout_ * 2);
    const QVariant reply = co_await std::move(calling);
    QList<RawVoice> voices;
    if (reply.isNull()) co_return voices;
    if (reply.typeId() != QMetaType::QVariantList)
        throw VoiceReplyTypeError(QStringLiteral("listVoices answered %1, expected a list").arg(QLatin1String(reply.typeName())));
    for (const QVariant& entry : reply.toList()) voices.append(RawVoice::fromMap(entry));
    co_return voices;
}

QCoro::Task<VoiceAudio> DeviceVoiceChannel::synthesize(QString text, VoiceOption voice, QString path) const {
    // A voice without an engine still sends the engine key, with a null value.
    const QVariantMap arguments{{QStringLiteral("text"), text},
                                {QStringLiteral("id"), voice.id},
                                {QStringLiteral("engine"), voice.engine ? QVariant(*voice.engine) : QVariant()},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("timeoutMs"), qint64(callTimeout_.count())}};
    auto calling = guarded(QStringLiteral("synthesize"), arguments, callTimeout_);
    const QVariant reply = co_await std::move(calling);
    // Unlike in listVoices, where no reply counts as an empty list, a phrase without a reply has
    // no audio to give and must fail.
    if (reply.isNull()) throw VoiceFailure(VoiceFailureReason::engineRefused);
    if (reply.typeId() != QMetaType::QVariantMap)
        throw VoiceReplyTypeError(QStringLiteral("synthesize answered %1, expected a map").arg(QLatin1String(reply.typeName())));
    const QVariantMap map = reply.toMap();
    const QVariant written = map.value(QStringLiteral("path"));
    if (written.typeId() != QMetaType::QString) throw VoiceReplyTypeError(QStringLiteral("synthesize reply has no \"path\" text"));
    // The three numbers must be present but go no further: the result takes the path from the
    // reply, and the text and voice id from the request.
    for (const char* key : {"sampleRate", "channels", "frames"})
        if (!isReplyNumber(map.value(QLatin1String(key))))
            throw VoiceReplyTypeError(QStringLiteral("synthesize reply has no \"%1\" number").arg(QLatin1String(key)));
    co_return VoiceAudio{written.toString(), text, voice.id};
}

QCoro::Task<void> DeviceVoiceChannel::cancel() const {
    auto calling = guarded(QStringLiteral("cancel"), QVariant(), std::nullopt);
    co_await std::move(calling);
}

QCoro::Task<void> DeviceVoiceChannel::cancelAfterSilence() const {
    // Bypasses guarded on purpose: there a time-out would start this method again, so a silent
    // native side would be sent one cancel after another. Here a time-out simply ends the call.
    const MethodChannel channel(channelName(), channels_, scheduler_, kCancelLimit);
    auto invoking = channel.invoke(QStringLiteral("cancel"));
    const MethodChannel::Result result = co_await std::move(invoking);
    if (result.outcome == MethodChannel::Outcome::noHandler)
        throw MethodChannelMissing(QStringLiteral("cancel"), channel.name());
}

QCoro::Task<void> DeviceVoiceChannel::openVoiceSettings() const {
    auto calling = guarded(QStringLiteral("openVoiceSettings"), QVariantMap{{QStringLiteral("engine"), QVariant()}}, std::nullopt);
    co_await std::move(calling);
}

}  // namespace quorvalen
