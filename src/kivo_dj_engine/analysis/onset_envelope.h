#pragma once

#include <vector>

#include "analysis/hop_windows.h"

namespace kivo_engine::analysis {

// Spectral flux of a mono stream below 4 kHz: the rise of the log magnitudes from one short window to the next,
// one value per hop, the window starting on silence. Value j is the rise into the window centred on
// sample centreOf(j).
class OnsetEnvelope {
public:
    static constexpr int kWindow = 512;
    static constexpr int kHop = 64;

    explicit OnsetEnvelope(int rate);
    static double centreOf(double j) { return (j + 1) * kHop - kWindow / 2.0; }
    void push(const float* mono, int count);
    const std::vector<float>& values() const { return values_; }
    void reserveSeconds(double seconds, int rate);

private:
    void take(const quorvalen::Complex* bins);

    HopWindows windows_;
    std::vector<float> last_;
    int topBin_;
    std::vector<float> values_;
};

}  // namespace kivo_engine::analysis
