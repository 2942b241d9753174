/*
 * Plays one track for a deck, with transport, cue, scratching, tempo and loop all acting on a
 * single play position. The commands only change state; render then picks one of two paths: direct
 * reading at the platter's rate, or the time stretcher when the tempo is not 1 and the platter is
 * at rest speed. Both paths run stepRamp for each frame to fade in and out. The stretcher reads
 * ahead of the position, so a command that makes the position jump clears stretching_, and the
 * next stretched block starts afresh from there.
 */
#include "deck_player.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kivo_engine {

namespace {
// 5 ms at 48 kHz is 240 frames, so a full fade takes 240 steps.
constexpr double kRampStep = 1.0 / (DeckPlayer::kRampSeconds * kSampleRate);
// How quickly the platter follows the asked rate, per frame.
constexpr double kRateFollow = 0.002;
}  // namespace

// Clears the grid and the loop with the old track, so setGrid has to follow install. The tempo and
// the jog mode belong to the deck and stay. A null track leaves the deck silent.
const AudioBuffer* DeckPlayer::install(const AudioBuffer* track) {
    const AudioBuffer* old = track_;
    track_ = track;
    position_ = 0;
    cuePoint_ = 0;
    playing_ = previewing_ = scratching_ = false;
    fade_ = fadeTarget_ = 0;
    rate_ = targetRate_ = 1;
    bpm_ = firstBeat_ = 0;
    nudge_ = 1;
    loopActive_ = false;
    stretching_ = false;
    return old;
}

void DeckPlayer::setGrid(double bpm, double firstBeatFrame) {
    bpm_ = bpm > 0 ? bpm : 0;
    firstBeat_ = std::max(0.0, firstBeatFrame);
    // The loop's length is counted in beats, so it cannot outlive the grid.
    if (bpm_ == 0) loopActive_ = false;
}

void DeckPlayer::setTempo(double tempo) { tempo_ = std::clamp(tempo, kSlowestTempo, kFastestTempo); }

void DeckPlayer::shift(double frames) {
    if (!track_) return;
    position_ = std::clamp(position_ + frames, 0.0, double(track_->frames));
    // Only a jump past the loop's end is folded back; one to before its start plays on into the
    // loop.
    if (loopActive_) position_ = wrapped(position_);
    stretching_ = false;
}

// Folds by the remainder, so an overshoot of several lengths still lands inside: in a loop from
// 1000 to 1400, 2250 becomes 1050. Frames before the start pass unchanged. placeLoopEnd keeps the
// length at 1 or more, so the remainder is defined.
template <typename T>
T DeckPlayer::wrapped(T frame) const {
    if (!loopActive_ || frame < T(loopEnd_)) return frame;
    const std::int64_t length = loopEnd_ - loopStart_;
    if constexpr (std::is_integral_v<T>) return loopStart_ + (frame - loopStart_) % length;
    else return T(loopStart_) + std::fmod(frame - T(loopStart_), T(length));
}

void DeckPlayer::placeLoopEnd(double beats) {
    // Measured from the unrounded start, so rounding happens once: at 174 BPM a beat is 16551.72
    // frames, and four beats from 0 end at 66207, not at 4 * 16552 = 66208.
    loopEnd_ = std::llround(loopStartExact_ + beats * framesPerBeat());
    // The loop ends by the track's end but holds at least one frame. The inner max keeps the upper
    // bound from falling below the lower, which clamp requires.
    loopEnd_ = std::clamp<std::int64_t>(loopEnd_, loopStart_ + 1, std::max(loopStart_ + 1, track_->frames));
}

void DeckPlayer::toggleLoop(double beats) {
    // The stretcher reads ahead of the heard position: it starts again from there.
    stretching_ = false;
    if (loopActive_) {
        loopActive_ = false;
        return;
    }
    if (!hasGrid() || !(beats > 0)) return;
    // The beat the position is in; before the first beat, the grid's first beat at or after 0.
    const double perBeat = framesPerBeat();
    // At 120 BPM a beat is 24000 frames: with the first beat at 10000, position 60000 gives 58000.
    // Position 5000 gives -14000 first, which the next line lifts to 10000.
    double start = firstBeat_ + std::floor((position_ - firstBeat_) / perBeat) * perBeat;
    if (start < 0) start += std::ceil(-start / perBeat) * perBeat;
    if (start >= double(track_->frames)) return;
    loopStartExact_ = start;
    loopStart_ = std::llround(start);
    placeLoopEnd(beats);
    loopActive_ = true;
}

void DeckPlayer::setLoopBeats(double beats) {
    if (!loopActive_ || !hasGrid() || !(beats > 0)) return;
    placeLoopEnd(beats);
    // A shorter loop may leave the position behind its end. With a start of 58000 and a new length
    // of 24000, 135000 folds to 63000.
    position_ = wrapped(position_);
    stretching_ = false;
}

void DeckPlayer::play() {
    if (!track_) return;
    if (position_ >= double(track_->frames)) {
        position_ = 0;
        stretching_ = false;
    }
    playing_ = true;
    // Pressing play while the cue is held turns the preview into normal play, and cueUp then does
    // nothing.
    previewing_ = false;
    fadeTarget_ = 1;
    if (!scratching_) rate_ = targetRate_ = 1;
}

void DeckPlayer::pause() {
    previewing_ = false;
    fadeTarget_ = 0;  // playing_ ends when the ramp reaches 0
}

void DeckPlayer::stop() {
    playing_ = previewing_ = scratching_ = false;
    stretching_ = false;
    fade_ = fadeTarget_ = 0;
}

void DeckPlayer::cueDown() {
    if (!track_) return;
    if (playing_ && !previewing_) {
        stop();
        position_ = double(cuePoint_);
        return;
    }
    // The cue point is a whole frame, and the position drops its fraction too, so the preview
    // starts exactly where cueUp will return.
    cuePoint_ = std::int64_t(position_);
    position_ = double(cuePoint_);
    stretching_ = false;
    playing_ = true;
    previewing_ = true;
    fadeTarget_ = 1;
    rate_ = targetRate_ = 1;
}

bool DeckPlayer::cueUp() {
    if (!previewing_) return false;
    stop();
    position_ = double(cuePoint_);
    return true;
}

void DeckPlayer::seek(std::int64_t frame) {
    if (!track_) return;
    position_ = double(std::clamp<std::int64_t>(frame, 0, track_->frames));
    // A seek out of the loop ends it, unlike shift, which keeps the loop on.
    if (loopActive_ && (position_ < double(loopStart_) || position_ >= double(loopEnd_))) loopActive_ = false;
    stretching_ = false;
}

void DeckPlayer::scratchBegin() {
    if (!track_) return;
    resumeAfterScratch_ = true;
    scratching_ = true;
    playing_ = true;
    previewing_ = false;
    fadeTarget_ = 1;
    // In jog scratch mode the platter slows to a stop until setScratchRate moves it; otherwise it
    // keeps running at normal speed.
    targetRate_ = jogScratch_ ? 0 : 1;
}

void DeckPlayer::scratchEnd() {
    if (!scratching_) return;
    // Cleared before play, which leaves the rate alone while scratching.
    scratching_ = false;
    targetRate_ = 1;
    if (resumeAfterScratch_) play();
}

bool DeckPlayer::stepRamp() {
    // min and max make the level land exactly on its target, so the comparison with 0 below can be
    // exact.
    if (fade_ < fadeTarget_) fade_ = std::min(fadeTarget_, fade_ + kRampStep);
    else if (fade_ > fadeTarget_) fade_ = std::max(fadeTarget_, fade_ - kRampStep);
    if (fade_ == 0 && fadeTarget_ == 0) {
        playing_ = false;
        stretching_ = false;
        return false;
    }
    return true;
}

float DeckPlayer::sampleAt(int channel, std::int64_t frame) const {
    // Silence outside the track lets the interpolation and the stretcher's read-ahead run over
    // both ends without checks of their own.
    if (frame < 0 || frame >= track_->frames) return 0;
    return track_->samples[2 * frame + channel];
}

void DeckPlayer::render(float* out, int count) {
    if (!track_ || (!playing_ && fade_ == 0)) {
        std::fill(out, out + 2 * count, 0.0f);
        stretching_ = false;
        return;
    }
    // The exact comparisons with 1 work because the rate is snapped to its target once it is
    // within 1e-6.
    if (!scratching_ && rate_ == 1 && targetRate_ == 1 && tempo_ * nudge_ != 1) {
        renderStretched(out, count);
        return;
    }
    if (stretching_) {
        stretching_ = false;
        // A whole frame makes t zero, so at rate 1 the samples are copied unchanged instead of
        // interpolated.
        position_ = std::round(position_);
    }
    const double length = double(track_->frames);
    for (int i = 0; i < count; ++i) {
        if (!stepRamp()) {
            std::fill(out + 2 * i, out + 2 * count, 0.0f);
            return;
        }
        if (rate_ != targetRate_) {
            // Each frame closes 0.2 % of the gap, so most of a change is done after about 500
            // frames, or 10 ms.
            rate_ += (targetRate_ - rate_) * kRateFollow;
            if (std::abs(targetRate_ - rate_) < 1e-6) rate_ = targetRate_;
        }
        const double whole = std::floor(position_);
        const std::int64_t i0 = std::int64_t(whole);
        const double t = position_ - whole;
        for (int c = 0; c < 2; ++c) {
            float y = sampleAt(c, i0);
            if (t != 0) {
                // Four-point, third-order Hermite (Catmull-Rom) between i0 and i0 + 1.
                const double xm = sampleAt(c, i0 - 1), x0 = y, x1 = sampleAt(c, i0 + 1), x2 = sampleAt(c, i0 + 2);
                const double c1 = 0.5 * (x1 - xm);
                const double c2 = xm - 2.5 * x0 + 2 * x1 - 0.5 * x2;
                const double c3 = 0.5 * (x2 - xm) + 1.5 * (x0 - x1);
                y = float(((c3 * t + c2) * t + c1) * t + x0);
            }
            out[2 * i + c] = float(y * fade_);
        }
        position_ += rate_;
        if (position_ < 0) position_ = 0;
        // Only forward motion wraps; turned backwards, the platter can leave the loop through its
        // start.
        if (loopActive_ && rate_ > 0) position_ = wrapped(position_);
        if (position_ >= length) {
            position_ = length;
            // While scratching, the position waits at the end so that the platter can pull it
            // back.
            if (!scratching_) {
                stop();
                std::fill(out + 2 * (i + 1), out + 2 * count, 0.0f);
                return;
            }
        }
    }
}

void DeckPlayer::renderStretched(float* out, int count) {
    // Clamped again because the nudge can push a tempo at its limit beyond the range.
    const double speed = std::clamp(tempo_ * nudge_, kSlowestTempo, kFastestTempo);
    if (!stretching_) {
        stretch_.reset();
        readFrame_ = std::llround(position_ + TimeStretch::kLeadFrames);
        stretching_ = true;
    }
    stretch_.setTempo(speed);
    while (stretch_.ready() < count) {
        for (int i = 0; i < TimeStretch::kFeedFrames; ++i) {
            // Wrapping the read frame before each read sends the loop's seam through the stretcher
            // as continuous sound.
            readFrame_ = wrapped(readFrame_);
            feed_[2 * i] = sampleAt(0, readFrame_);
            feed_[2 * i + 1] = sampleAt(1, readFrame_);
            ++readFrame_;
        }
        stretch_.put(feed_, TimeStretch::kFeedFrames);
    }
    const int got = stretch_.take(out, count);
    // Whatever the stretcher could not deliver becomes silence.
    std::fill(out + 2 * got, out + 2 * count, 0.0f);
    // The position is where the heard sound stands in the track: it moves on by the tempo per frame.
    const double length = double(track_->frames);
    for (int i = 0; i < count; ++i) {
        if (!stepRamp()) {
            std::fill(out + 2 * i, out + 2 * count, 0.0f);
            return;
        }
        out[2 * i] = float(out[2 * i] * fade_);
        out[2 * i + 1] = float(out[2 * i + 1] * fade_);
        // The position is counted apart from readFrame_, which runs ahead: 480 frames out at speed
        // 1.05 move it by 504.
        position_ = wrapped(position_ + speed);
        if (position_ >= length) {
            position_ = length;
            stop();
            std::fill(out + 2 * (i + 1), out + 2 * count, 0.0f);
            return;
        }
    }
}

}  // namespace kivo_engine
