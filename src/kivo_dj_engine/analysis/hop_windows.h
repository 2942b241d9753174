#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "utils/complex.h"
#include "utils/fft.h"

namespace kivo_engine::analysis {

// A mono stream cut into Hann windows of `size` samples every `hop` samples (the first ones starting on
// silence), each handed over as its spectrum (bins 0 .. size / 2).
class HopWindows {
public:
    HopWindows(int size, int hop)
        : plan_(quorvalen::RealFftPlan::forSize(size)), hop_(hop), window_(size), ring_(size, 0.0f), frame_(size),
          bins_(size / 2 + 1), scratch_(size / 2) {
        for (int i = 0; i < size; ++i) window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / size);
    }

    template <typename OnSpectrum>
    void push(const float* mono, int count, OnSpectrum onSpectrum) {
        const int size = int(ring_.size());
        for (int i = 0; i < count; ++i) {
            ring_[at_] = mono[i];
            at_ = (at_ + 1) % size;
            if (++sinceFrame_ < hop_) continue;
            sinceFrame_ = 0;
            for (int t = 0; t < size; ++t) frame_[t] = double(ring_[(at_ + t) % size]) * window_[t];
            plan_.forward(frame_.data(), bins_.data(), scratch_.data());
            onSpectrum(static_cast<const quorvalen::Complex*>(bins_.data()));
        }
    }

private:
    const quorvalen::RealFftPlan& plan_;
    int hop_;
    std::vector<double> window_;
    std::vector<float> ring_;  // the last `size` samples, the oldest at at_
    int at_ = 0;
    int sinceFrame_ = 0;
    std::vector<double> frame_;
    std::vector<quorvalen::Complex> bins_, scratch_;
};

}  // namespace kivo_engine::analysis
