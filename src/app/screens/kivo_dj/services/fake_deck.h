#pragma once

#include <cstdint>
#include <optional>

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

// One deck of the engine double: transport states and ramps that finish within the operation.
class FakeDeck {
public:
    enum class Ramp { none, up, down };
    enum class Halt { none, atPosition, atCue };

    void play();
    void haltPlaying();
    void scratchBegin();
    void scratchEnd();
    void settle();

    DeckState state = DeckState::stopped;
    double position = 0;  // frames
    Ramp ramp = Ramp::none;
    int rampProgress = 0;
    Halt halt = Halt::none;
    std::optional<std::int64_t> pendingSeek;
    int cuePresses = 0;
    int cueReleases = 0;
    bool latch = false;  // set by no operation of the double; play on a playing deck and every stop clear it
    bool scratching = false;
    std::optional<std::int64_t> endMarker;
    std::int64_t lengthFrames = 0;  // the track's end; 0 without audio

private:
    void startRamp(Ramp kind);
    void finishRamp();
    void stopHere();
    void stopAtEnd();
};

}  // namespace quorvalen
