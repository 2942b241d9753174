#include "analysis/onset_envelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivo_engine::analysis {

namespace {
// Magnitudes are compressed as log(1 + kCompression * |X| / window).
constexpr double kCompression = 30.0;
// Only the bins up to 4 kHz: above it lie mostly the cymbals' subdivisions, which would blur the beat.
constexpr double kTopHz = 4000.0;
}  // namespace

OnsetEnvelope::OnsetEnvelope(int rate)
    : plan_(quorvalen::RealFftPlan::forSize(kWindow)), window_(kWindow), ring_(kWindow, 0.0f), frame_(kWindow),
      bins_(kWindow / 2 + 1), scratch_(kWindow / 2), last_(kWindow / 2 + 1, 0.0f),
      topBin_(std::min(kWindow / 2, int(kTopHz * kWindow / rate))) {
    for (int i = 0; i < kWindow; ++i) window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kWindow);
    values_.reserve(1 << 16);
}

void OnsetEnvelope::reserveSeconds(double seconds, int rate) {
    if (seconds > 0) values_.reserve(std::size_t(seconds * rate / kHop) + 16);
}

void OnsetEnvelope::push(const float* mono, int count) {
    for (int i = 0; i < count; ++i) {
        ring_[at_] = mono[i];
        at_ = (at_ + 1) % kWindow;
        if (++sinceFrame_ == kHop) {
            sinceFrame_ = 0;
            frame();
        }
    }
}

void OnsetEnvelope::frame() {
    for (int i = 0; i < kWindow; ++i) frame_[i] = double(ring_[(at_ + i) % kWindow]) * window_[i];
    plan_.forward(frame_.data(), bins_.data(), scratch_.data());
    double flux = 0;
    const double scale = kCompression / kWindow;
    for (int k = 1; k <= topBin_; ++k) {
        const double magnitude = std::hypot(bins_[k].re, bins_[k].im);
        const float level = float(std::log1p(scale * magnitude));
        const float rise = level - last_[k];
        if (rise > 0) flux += rise;
        last_[k] = level;
    }
    values_.push_back(float(flux));
}

}  // namespace kivo_engine::analysis
