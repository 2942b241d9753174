#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

#include "core/channels/method_channel.h"
#include "screens/kivo_dj/voice/voice_failure.h"
#include "screens/kivo_dj/voice/voice_option.h"

namespace quorvalen {

inline constexpr const char* kKivoVoiceChannel = "kivo_dj/voice";

// The desk's side of the device's text-to-speech on "kivo_dj/voice". listVoices and synthesize are
// guarded: a time-out fails with VoiceFailure(timedOut) and asks the native side to cancel; a
// platform error with a channel code becomes a VoiceFailure of that reason. Other failures (other
// codes, replies of the wrong kind, no native side) pass on unchanged. UI thread only.
class DeviceVoiceChannel {
public:
    static constexpr Millis kCancelLimit{10000};

    DeviceVoiceChannel(std::shared_ptr<platform::MethodChannels> channels, Scheduler& scheduler, Millis callTimeout);

    // Every voice the device knows; no reply is an empty list. Guarded for twice the call time-out.
    QCoro::Task<QList<RawVoice>> listVoices() const;
    QCoro::Task<VoiceAudio> synthesize(QString text, VoiceOption voice, QString path) const;
    // Asks nothing back; its errors pass to the caller.
    QCoro::Task<void> cancel() const;
    // Sends cancel and waits at most 10 s; a time-out or platform error of the cancel is ignored.
    QCoro::Task<void> cancelAfterSilence() const;
    QCoro::Task<void> openVoiceSettings() const;

    Millis callTimeout() const { return callTimeout_; }
    // The channel code whose name is exactly the code (case included), or none.
    static std::optional<VoiceFailureReason> reasonOf(const QString& code);

private:
    // With a limit the call is guarded; without one it waits and passes every platform error on.
    QCoro::Task<QVariant> guarded(QString method, QVariant arguments, std::optional<Millis> limit) const;

    std::shared_ptr<platform::MethodChannels> channels_;
    Scheduler* scheduler_;
    Millis callTimeout_;
};

}  // namespace quorvalen
