#pragma once

#include <QString>

namespace quorvalen {

// One diagnostic note for the engine's log; the desk never reads notes back.
struct EngineNote {
    QString code;
    QString detail;
    friend bool operator==(const EngineNote&, const EngineNote&) = default;
};

// The codes the desk sends; "app_" plus a lifecycle state name is built by its sender.
namespace engine_note_code {
inline constexpr const char* audioSession = "audio_session";
inline constexpr const char* audioSessionFailed = "audio_session_failed";
inline constexpr const char* outputMapRefused = "output_map_refused";
inline constexpr const char* outputMapFailed = "output_map_failed";
inline constexpr const char* soundGateListenerCancelled = "sound_gate_listener_cancelled";
inline constexpr const char* soundGateListenerFailed = "sound_gate_listener_failed";
inline constexpr const char* liveVoicePress = "live_voice_press";
inline constexpr const char* batteryWarningFailed = "battery_warning_failed";
inline constexpr const char* previousSession = "previous_session";
inline constexpr const char* appLifecyclePrefix = "app_";
inline constexpr const char* midiInputOpened = "midi_input_opened";
inline constexpr const char* midiInputClosed = "midi_input_closed";
inline constexpr const char* midiInputDisabled = "midi_input_disabled";
inline constexpr const char* midiInputError = "midi_input_error";
inline constexpr const char* midiIgnored = "midi_ignored";
}  // namespace engine_note_code

}  // namespace quorvalen
