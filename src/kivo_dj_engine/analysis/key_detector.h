#pragma once

#include <array>
#include <vector>

#include "analysis/hop_windows.h"

namespace kivo_engine::analysis {

// The key of a mono stream: a chromagram of long windows summed over the whole stream, matched against
// the major and minor key profiles. Keys are 0..11 major on C..B and 12..23 minor on C..B.
class KeyDetector {
public:
    static constexpr int kWindow = 8192;
    static constexpr int kHop = 4096;

    explicit KeyDetector(int rate);
    void push(const float* mono, int count);
    // -1 when the chroma has no clear key (silence, noise, a few seconds only).
    int key() const;
    const std::array<double, 12>& chroma() const { return chroma_; }

private:
    void take(const quorvalen::Complex* bins);

    HopWindows windows_;
    // Per bin in the pitch range: its pitch class and weight.
    std::vector<int> binClass_;
    std::vector<double> binWeight_;
    int firstBin_ = 0;
    std::array<double, 12> chroma_{};
    int soundWindows_ = 0;
};

}  // namespace kivo_engine::analysis
