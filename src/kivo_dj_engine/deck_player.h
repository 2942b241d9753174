#pragma once

#include <cstdint>

#include "audio_buffer.h"

namespace kivo_engine {

// One deck on the audio thread: the track, the play position, transport with short ramps, the cue and
// the platter (rate-controlled playback with four-point Hermite interpolation).
class DeckPlayer {
public:
    static constexpr double kRampSeconds = 0.005;

    // Takes the track; answers the one it replaces, which the caller frees off the audio thread.
    const AudioBuffer* install(const AudioBuffer* track);
    const AudioBuffer* track() const { return track_; }

    void play();
    void pause();
    // Cue held: a playing deck goes back to its cue point and stops; a stopped one takes its position
    // as the cue point and plays while held.
    void cueDown();
    // Answers whether the deck went back to its cue point.
    bool cueUp();
    void seek(std::int64_t frame);
    void scratchBegin();
    void scratchEnd();
    void setScratchRate(double rate) { targetRate_ = rate; }
    void setJogScratch(bool scratch) { jogScratch_ = scratch; }
    // Stops at once (the panic's end).
    void stop();

    // Adds nothing: writes count stereo frames of the deck's sound.
    void render(float* out, int count);

    bool playing() const { return playing_; }
    bool previewing() const { return previewing_; }
    std::int64_t position() const { return std::int64_t(position_); }
    std::int64_t cuePoint() const { return cuePoint_; }

private:
    float sampleAt(int channel, std::int64_t frame) const;

    const AudioBuffer* track_ = nullptr;
    double position_ = 0;
    std::int64_t cuePoint_ = 0;
    bool playing_ = false;
    bool previewing_ = false;
    bool scratching_ = false;
    bool jogScratch_ = false;
    bool resumeAfterScratch_ = false;
    double rate_ = 1;
    double targetRate_ = 1;
    double fade_ = 0;        // 0..1, the ramp's level
    double fadeTarget_ = 0;  // where the ramp goes; a pause stops at 0
};

}  // namespace kivo_engine
