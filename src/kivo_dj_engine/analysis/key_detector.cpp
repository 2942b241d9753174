#include "analysis/key_detector.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine::analysis {

namespace {
// The pitch range the chroma takes: C2 to C7.
constexpr double kLowestHz = 65.4;
constexpr double kHighestHz = 2093.0;
// Krumhansl and Kessler's probe-tone profiles, from the tonic up.
constexpr std::array<double, 12> kMajorProfile{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
// A chroma flatter than this (spread over mean) holds no key.
constexpr double kLeastSpread = 0.15;
constexpr double kLeastCorrelation = 0.4;
// Fewer windows of sound than these (about four seconds) hold no key.
constexpr int kLeastWindows = 21;

double correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic) {
    double mc = 0, mp = 0;
    for (int i = 0; i < 12; ++i) mc += chroma[i], mp += profile[i];
    mc /= 12, mp /= 12;
    double num = 0, dc = 0, dp = 0;
    for (int i = 0; i < 12; ++i) {
        const double c = chroma[(tonic + i) % 12] - mc, p = profile[i] - mp;
        num += c * p, dc += c * c, dp += p * p;
    }
    return dc > 0 && dp > 0 ? num / std::sqrt(dc * dp) : 0;
}
}  // namespace

KeyDetector::KeyDetector(int rate) : windows_(kWindow, kHop) {
    const double binHz = double(rate) / kWindow;
    firstBin_ = std::max(1, int(std::ceil(kLowestHz / binHz)));
    const int lastBin = std::min(kWindow / 2, int(std::floor(kHighestHz / binHz)));
    for (int k = firstBin_; k <= lastBin; ++k) {
        // Semitones above C, and how near the bin lies to that semitone's centre.
        const double semitones = 12 * std::log2(k * binHz / 261.6255653);
        const double nearest = std::round(semitones);
        binClass_.push_back(int(((long long)(nearest) % 12 + 12) % 12));
        binWeight_.push_back(std::max(0.0, 1 - 2 * std::abs(semitones - nearest)));
    }
}

void KeyDetector::push(const float* mono, int count) {
    windows_.push(mono, count, [this](const quorvalen::Complex* bins) { take(bins); });
}

void KeyDetector::take(const quorvalen::Complex* bins) {
    std::array<double, 12> here{};
    for (std::size_t i = 0; i < binClass_.size(); ++i) {
        const quorvalen::Complex& b = bins[firstBin_ + int(i)];
        here[binClass_[i]] += binWeight_[i] * std::hypot(b.re, b.im);
    }
    // Each window counts by its shape, not its loudness.
    double total = 0;
    for (const double v : here) total += v;
    if (total <= 1e-9) return;
    for (int c = 0; c < 12; ++c) chroma_[c] += here[c] / total;
    ++soundWindows_;
}

int KeyDetector::key() const {
    double mean = 0, high = 0, low = 1e300;
    for (const double v : chroma_) mean += v, high = std::max(high, v), low = std::min(low, v);
    mean /= 12;
    if (soundWindows_ < kLeastWindows || mean <= 0 || (high - low) / mean < kLeastSpread) return -1;
    int best = -1;
    double bestScore = kLeastCorrelation;
    for (int tonic = 0; tonic < 12; ++tonic) {
        const double major = correlation(chroma_, kMajorProfile, tonic);
        const double minor = correlation(chroma_, kMinorProfile, tonic);
        if (major > bestScore) bestScore = major, best = tonic;
        if (minor > bestScore) bestScore = minor, best = 12 + tonic;
    }
    return best;
}

}  // namespace kivo_engine::analysis
