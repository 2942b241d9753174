#pragma once

#include <cstdint>

#include "transition.h"

namespace kivo_engine {

inline constexpr int kJingleSlots = 32;

// What the audio thread publishes after each block (through a triple buffer).
struct DeckState {
    bool hasTrack = false;
    bool playing = false;
    bool previewing = false;
    std::int64_t positionFrames = 0;
    std::int64_t cuePointFrames = 0;
    double level = 0;
    bool tailsSounding = false;
    double trackBpm = 0;  // 0 when not known
    double tempo = 1;     // the playing tempo as a factor of the track's own
    bool synced = false;
    bool loopActive = false;
};

struct MixerState {
    DeckState decks[2];
    double masterLevel = 0;
    double limiterReductionDb = 0;
    double limiterPeakDb = -120;
    std::int64_t blocks = 0;
    std::int64_t renderedFrames = 0;
    std::uint32_t jinglesSounding = 0;  // one bit per slot
    std::int32_t panicPhase = 0;        // PanicPhase order
    std::int64_t recordDroppedFrames = 0;
    // Volumes and crossfader as the audio side has them (the transition moves them), with the stamp of
    // the last control command it applied to each.
    double volume[2] = {1, 1};
    double crossfader = 0.5;
    std::int64_t volumeStamp[2] = {0, 0};
    std::int64_t crossfaderStamp = 0;
    Transition::Reading transition;
};

}  // namespace kivo_engine
