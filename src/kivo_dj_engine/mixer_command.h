#pragma once

#include <cstdint>

#include "audio_buffer.h"

namespace kivo_engine {

// What the control side asks of the audio thread; one plain value per command.
enum class MixerOp : std::uint8_t {
    installTrack, play, pause, cueDown, cueUp, seek, scratchBegin, scratchEnd, scratchRate, jogMode,
    volume, crossfader, gain, eqBand, eqKill, filter, master, cueMix, cueSwitch,
    installJingle, clearJingle, triggerJingle, stopJingle, jingleFader,
    voiceActive, panicTap, recording, outputMap,
    effect, effectDivision, holdRepeat, releaseRepeat, cleanEffects, followUpEffects,
    // index: 0 arm (deck incoming), 1 abort (value: the reason), 2 cancel; start: the arming's id
    transition,
    // value: the BPM of the deck's track, 0 when not known; start: the frame of its first beat
    trackTempo,
    // index: 0 toggle, 1 a new length; value: the loop's length in beats
    loop,
    // value: the playing tempo as a factor of the track's own
    tempo,
    // index: 1 on, 0 off
    sync,
};

struct MixerCommand {
    MixerOp op = MixerOp::play;
    std::int32_t deck = 0;
    std::int32_t index = 0;
    double value = 0;
    std::int64_t start = -1;
    std::int64_t end = -1;
    const AudioBuffer* buffer = nullptr;
};

}  // namespace kivo_engine
