/*
 * Gives each voice failure reason its name and icon from one table, and builds the error text of
 * VoiceFailure. The reason's enum value is the table index, so a lookup does no search and no
 * range check. The constructor turns reason and cause into the error text through that same table.
 */
#include "screens/kivo_dj/voice/voice_failure.h"

#include <array>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

struct ReasonEntry {
    VoiceFailureReason reason;
    const char* name;
    LineIconKind icon;
};

// Rows stand in the order VoiceFailureReason declares its values: cancelled has the value 4 and so
// must be the fifth row. A reason added or moved there has to be added or moved here too, or names
// and icons shift to other reasons; the reason column is not compared at lookup.
constexpr std::array<ReasonEntry, 16> kReasons{{
    {VoiceFailureReason::voiceMissing, "voiceMissing", LineIconKind::searchOff},
    {VoiceFailureReason::engineRefused, "engineRefused", LineIconKind::block},
    {VoiceFailureReason::writeFailed, "writeFailed", LineIconKind::save},
    {VoiceFailureReason::textTooLong, "textTooLong", LineIconKind::document},
    {VoiceFailureReason::cancelled, "cancelled", LineIconKind::cancelCircle},
    {VoiceFailureReason::busy, "busy", LineIconKind::clock},
    {VoiceFailureReason::timedOut, "timedOut", LineIconKind::timerOff},
    {VoiceFailureReason::loadFormat, "loadFormat", LineIconKind::musicNote},
    {VoiceFailureReason::loadMemory, "loadMemory", LineIconKind::chip},
    {VoiceFailureReason::keepFailed, "keepFailed", LineIconKind::errorOutline},
    {VoiceFailureReason::triggerRecording, "triggerRecording", LineIconKind::microphone},
    {VoiceFailureReason::triggerMeasurement, "triggerMeasurement", LineIconKind::graphicEqualizer},
    {VoiceFailureReason::triggerSpeaker, "triggerSpeaker", LineIconKind::phoneSpeaker},
    {VoiceFailureReason::triggerAfterDrop, "triggerAfterDrop", LineIconKind::linkOff},
    {VoiceFailureReason::triggerSession, "triggerSession", LineIconKind::headsetOff},
    {VoiceFailureReason::triggerPanic, "triggerPanic", LineIconKind::warning},
}};

std::string textOf(VoiceFailureReason reason, const std::exception_ptr& cause) {
    QString text = QStringLiteral("VoiceFailure(") + voiceFailureReasonName(reason);
    if (cause) text += QStringLiteral(", ") + errorTextOf(cause);
    return (text + QLatin1Char(')')).toStdString();
}

}  // namespace

QString voiceFailureReasonName(VoiceFailureReason reason) {
    return QLatin1String(kReasons[std::size_t(reason)].name);
}

LineIconKind voiceFailureIcon(VoiceFailureReason reason) { return kReasons[std::size_t(reason)].icon; }

// The base class is built before the members, so textOf still reads the cause before it is moved
// into cause_.
VoiceFailure::VoiceFailure(VoiceFailureReason reason, std::exception_ptr cause)
    : std::runtime_error(textOf(reason, cause)), reason_(reason), cause_(std::move(cause)) {}

}  // namespace quorvalen
