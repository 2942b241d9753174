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
// The reason whose name is exactly the code, among the channel codes only.
std::optional<VoiceFailureReason> voiceChannelReason(const QString& code);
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
