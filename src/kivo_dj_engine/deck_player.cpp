#include "deck_player.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine {

namespace {
constexpr double kRampStep = 1.0 / (DeckPlayer::kRampSeconds * kSampleRate);
// How quickly the platter follows the asked rate, per frame.
constexpr double kRateFollow = 0.002;
}  // namespace

const AudioBuffer* DeckPlayer::install(const AudioBuffer* track) {
    const AudioBuffer* old = track_;
    track_ = track;
    position_ = 0;
    cuePoint_ = 0;
    playing_ = previewing_ = scratching_ = false;
    fade_ = fadeTarget_ = 0;
    rate_ = targetRate_ = 1;
    return old;
}

void DeckPlayer::play() {
    if (!track_) return;
    if (position_ >= double(track_->frames)) position_ = 0;
    playing_ = true;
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
    fade_ = fadeTarget_ = 0;
}

void DeckPlayer::cueDown() {
    if (!track_) return;
    if (playing_ && !previewing_) {
        stop();
        position_ = double(cuePoint_);
        return;
    }
    cuePoint_ = std::int64_t(position_);
    position_ = double(cuePoint_);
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
}

void DeckPlayer::scratchBegin() {
    if (!track_) return;
    resumeAfterScratch_ = true;
    scratching_ = true;
    playing_ = true;
    previewing_ = false;
    fadeTarget_ = 1;
    targetRate_ = jogScratch_ ? 0 : 1;
}

void DeckPlayer::scratchEnd() {
    if (!scratching_) return;
    scratching_ = false;
    targetRate_ = 1;
    if (resumeAfterScratch_) play();
}

float DeckPlayer::sampleAt(int channel, std::int64_t frame) const {
    if (frame < 0 || frame >= track_->frames) return 0;
    return track_->samples[2 * frame + channel];
}

void DeckPlayer::render(float* out, int count) {
    if (!track_ || (!playing_ && fade_ == 0)) {
        std::fill(out, out + 2 * count, 0.0f);
        return;
    }
    const double length = double(track_->frames);
    for (int i = 0; i < count; ++i) {
        if (fade_ < fadeTarget_) fade_ = std::min(fadeTarget_, fade_ + kRampStep);
        else if (fade_ > fadeTarget_) fade_ = std::max(fadeTarget_, fade_ - kRampStep);
        if (fade_ == 0 && fadeTarget_ == 0) {
            playing_ = false;
            std::fill(out + 2 * i, out + 2 * count, 0.0f);
            return;
        }
        if (rate_ != targetRate_) {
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
        if (position_ >= length) {
            position_ = length;
            if (!scratching_) {
                stop();
                std::fill(out + 2 * (i + 1), out + 2 * count, 0.0f);
                return;
            }
        }
    }
}

}  // namespace kivo_engine
