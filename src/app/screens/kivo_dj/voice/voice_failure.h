#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

#include "widgets/line_icon.h"

namespace quorvalen {

// Why the typed-phrase voice failed. The first seven are the channel codes the native side may send.
enum class VoiceFailureReason {
    voiceMissing,
    engineRefused,
    writeFailed,
    textTooLong,
    cancelled,
    busy,
    timedOut,
    loadFormat,
    loadMemory,
    keepFailed,
    triggerRecording,
    triggerMeasurement,
    triggerSpeaker,
    triggerAfterDrop,
    triggerSession,
    triggerPanic,
};

QString voiceFailureReasonName(VoiceFailureReason reason);
// The channel codes: the reasons the native side may send, in order.
inline constexpr VoiceFailureReason kVoiceChannelCodes[] = {
    VoiceFailureReason::voiceMissing, VoiceFailureReason::engineRefused, VoiceFailureReason::writeFailed,
    VoiceFailureReason::textTooLong,  VoiceFailureReason::cancelled,     VoiceFailureReason::busy,
    VoiceFailureReason::timedOut,
};
LineIconKind voiceFailureIcon(VoiceFailureReason reason);

// The error value of the voice: "VoiceFailure(<reason>)" or "VoiceFailure(<reason>, <cause>)".
class VoiceFailure : public std::runtime_error {
public:
    explicit VoiceFailure(VoiceFailureReason reason, std::exception_ptr cause = nullptr);
    VoiceFailureReason reason() const { return reason_; }
    std::exception_ptr cause() const { return cause_; }

private:
    VoiceFailureReason reason_;
    std::exception_ptr cause_;
};

// A reply of "kivo_dj/voice" whose entries are missing or of another kind.
class VoiceReplyTypeError : public std::runtime_error {
public:
    explicit VoiceReplyTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace quorvalen
