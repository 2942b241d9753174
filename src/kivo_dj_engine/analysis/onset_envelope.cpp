#include "analysis/onset_envelope.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine::analysis {

namespace {
// Magnitudes are compressed as log(1 + kCompression * |X| / window).
constexpr double kCompression = 30.0;
// Only the bins up to 4 kHz: above it lie mostly the cymbals' subdivisions, which would blur the beat.
constexpr double kTopHz = 4000.0;
}  // namespace

OnsetEnvelope::OnsetEnvelope(int rate)
    : windows_(kWindow, kHop), last_(kWindow / 2 + 1, 0.0f), topBin_(std::min(kWindow / 2, int(kTopHz * kWindow / rate))) {
    values_.reserve(1 << 16);
}

void OnsetEnvelope::reserveSeconds(double seconds, int rate) {
    if (seconds > 0) values_.reserve(std::size_t(seconds * rate / kHop) + 16);
}

void OnsetEnvelope::push(const float* mono, int count) {
    windows_.push(mono, count, [this](const quorvalen::Complex* bins) { take(bins); });
}

void OnsetEnvelope::take(const quorvalen::Complex* bins) {
    double flux = 0;
    const double scale = kCompression / kWindow;
    for (int k = 1; k <= topBin_; ++k) {
        const float level = float(std::log1p(scale * std::hypot(bins[k].re, bins[k].im)));
        const float rise = level - last_[k];
        if (rise > 0) flux += rise;
        last_[k] = level;
    }
    values_.push_back(float(flux));
}

}  // namespace kivo_engine::analysis
