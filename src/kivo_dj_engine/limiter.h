#pragma once

#include <array>

namespace kivo_engine {

// The master limiter: a 1 ms look-ahead peak limiter whose output never exceeds the ceiling. The
// gain is the smallest gain the next look-ahead window needs, smoothed by a moving average of the
// same length (which never rises above what the delayed sample needs), and released slowly.
class Limiter {
public:
    static constexpr int kLookAhead = 48;
    static constexpr double kCeilingDb = -1.0;
    static constexpr double kReleaseSeconds = 0.2;

    Limiter();

    // In place over interleaved stereo frames; the output lags the input by kLookAhead - 1 frames.
    void process(float* frames, int count);

    double ceiling() const { return ceiling_; }
    // Of the last block: the deepest gain reduction in dB (0 or more) and the input peak in dBFS.
    double gainReductionDb() const { return reductionDb_; }
    double peakDb() const { return peakDb_; }

private:
    double ceiling_;
    double release_;
    std::array<float, 2 * kLookAhead> delay_{};
    std::array<double, kLookAhead> need_{};
    std::array<double, kLookAhead> windowMin_{};
    double windowSum_ = kLookAhead;
    int index_ = 0;
    double gain_ = 1;
    double reductionDb_ = 0;
    double peakDb_ = -120;
};

}  // namespace kivo_engine
