#pragma once

#include <cstdint>

#include "audio_buffer.h"
#include "time_stretch.h"

namespace kivo_engine {

// One deck on the audio thread: the track, the play position, transport with short ramps, the cue,
// the platter (rate-controlled playback with four-point Hermite interpolation), the playing tempo (time
// stretched, the pitch kept), the beat grid and the loop on it.
class DeckPlayer {
public:
    static constexpr double kRampSeconds = 0.005;
    static constexpr double kSlowestTempo = TimeStretch::kSlowest;
    static constexpr double kFastestTempo = TimeStretch::kFastest;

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

    // The track's beat grid: its tempo (0 when not known) and the frame of its first beat.
    void setGrid(double bpm, double firstBeatFrame);
    // The playing tempo as a factor of the track's own; nudge is sync's small correction on top.
    void setTempo(double tempo);
    void setNudge(double nudge) { nudge_ = nudge; }
    // Moves the play position by frames, as one jump.
    void shift(double frames);

    // The loop: toggling on starts it on the grid's beat the position is in, for the given beats
    // (nothing without a grid); toggling off lets the deck play on. A new length while it is on keeps its start.
    void toggleLoop(double beats);
    void setLoopBeats(double beats);

    // Adds nothing: writes count stereo frames of the deck's sound, count at most TimeStretch::kMaxTake.
    void render(float* out, int count);

    bool playing() const { return playing_; }
    bool previewing() const { return previewing_; }
    std::int64_t position() const { return std::int64_t(position_); }
    std::int64_t cuePoint() const { return cuePoint_; }
    // The track's tempo, 0 when not known; the playing tempo (a factor) and the playing BPM.
    double trackBpm() const { return bpm_; }
    double tempo() const { return tempo_; }
    double playingBpm() const { return bpm_ * tempo_; }
    bool hasGrid() const { return bpm_ > 0 && track_ != nullptr; }
    double framesPerBeat() const { return bpm_ > 0 ? 60.0 * kSampleRate / bpm_ : 0; }
    // Beats from the first beat to the play position (needs a grid).
    double beatsAt() const { return (position_ - firstBeat_) / framesPerBeat(); }
    bool loopActive() const { return loopActive_; }
    std::int64_t loopStart() const { return loopStart_; }
    std::int64_t loopEnd() const { return loopEnd_; }

private:
    float sampleAt(int channel, std::int64_t frame) const;
    void renderStretched(float* out, int count);
    // One frame of the play/pause ramp; false once a pause's ramp is down (the deck stops).
    bool stepRamp();
    // Keeps a frame counter inside the loop once it reached or passed the loop's end.
    template <typename T>
    T wrapped(T frame) const;
    void placeLoopEnd(double beats);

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

    double bpm_ = 0;
    double firstBeat_ = 0;
    double tempo_ = 1;
    double nudge_ = 1;
    bool loopActive_ = false;
    double loopStartExact_ = 0;
    std::int64_t loopStart_ = 0;
    std::int64_t loopEnd_ = 0;

    TimeStretch stretch_;
    bool stretching_ = false;    // the stretcher continues from the play position
    std::int64_t readFrame_ = 0;  // the next frame the stretcher takes in
    float feed_[2 * TimeStretch::kFeedFrames];
};

}  // namespace kivo_engine
