/*
 * Shapes one channel's sound in place: gain, a split into three bands that are weighted and summed
 * again, then an optional sweep filter. The setters only store targets, which process reaches over
 * its next block, except for the filter, whose coefficients change at once. responseDb works out
 * the same chain from the targets and coefficients, without touching the running state.
 */
#include "channel_strip.h"

#include <cmath>

namespace kivo_engine {

namespace {
constexpr double kButterworthQ = 0.70710678118654752;
constexpr double kRate = 48000;
}  // namespace

// Decibels of amplitude: 20 dB is a factor of 10, and -12 dB about 0.25.
double ChannelStrip::dbToGain(double db) { return std::pow(10.0, db / 20); }

ChannelStrip::ChannelStrip() {
    const auto lowPass = BiquadCoefficients::lowPass(kLowSplit, kButterworthQ, kRate);
    const auto highPass = BiquadCoefficients::highPass(kLowSplit, kButterworthQ, kRate);
    // Two equal Butterworth sections in a row make one fourth-order Linkwitz-Riley slope, at half
    // amplitude (0.7071 squared) on the split.
    lowA_.k = lowB_.k = lowPass;
    restA_.k = restB_.k = highPass;
    // Mid and high together turn the phase like this all-pass. The low band skips that second
    // split, so it gets the same turn here; without it the bands would not sum flat.
    lowAllPass_.k = BiquadCoefficients::allPass(kHighSplit, kButterworthQ, kRate);
    midA_.k = midB_.k = BiquadCoefficients::lowPass(kHighSplit, kButterworthQ, kRate);
    highA_.k = highB_.k = BiquadCoefficients::highPass(kHighSplit, kButterworthQ, kRate);
}

double ChannelStrip::filterCutoff(double position) {
    if (std::abs(position) < kFilterDeadZone) return 0;
    // The sweep is exponential, so equal turns move the cutoff by equal ratios: -0.5 gives 20000 *
    // sqrt(0.002), about 894 Hz, returned as -894 to mark a low-pass.
    if (position < 0) return -kFilterTop * std::pow(kFilterLowest / kFilterTop, -position);
    return kFilterBottom * std::pow(kFilterHighest / kFilterBottom, position);
}

void ChannelStrip::setFilter(double position) {
    const double cutoff = filterCutoff(position);
    const int mode = cutoff < 0 ? -1 : cutoff > 0 ? 1 : 0;
    // A new mode must not start on the memory of the old one, or on what was left when the filter
    // went off. Within a mode the state stays, so a sweep runs on without a break.
    if (mode != filterMode_) {
        filterA_.reset();
        filterB_.reset();
    }
    filterMode_ = mode;
    if (mode < 0) filterA_.k = filterB_.k = BiquadCoefficients::lowPass(-cutoff, kButterworthQ, kRate);
    if (mode > 0) filterA_.k = filterB_.k = BiquadCoefficients::highPass(cutoff, kButterworthQ, kRate);
}

double ChannelStrip::responseDb(double frequency) const {
    const auto low = lowA_.k.responseAt(frequency, kRate) * lowB_.k.responseAt(frequency, kRate) *
                     lowAllPass_.k.responseAt(frequency, kRate);
    const auto rest = restA_.k.responseAt(frequency, kRate) * restB_.k.responseAt(frequency, kRate);
    const auto mid = rest * midA_.k.responseAt(frequency, kRate) * midB_.k.responseAt(frequency, kRate);
    const auto high = rest * highA_.k.responseAt(frequency, kRate) * highB_.k.responseAt(frequency, kRate);
    auto sum = gainTarget_ * (bandTarget_[0] * low + bandTarget_[1] * mid + bandTarget_[2] * high);
    if (filterMode_ != 0) sum *= filterA_.k.responseAt(frequency, kRate) * filterB_.k.responseAt(frequency, kRate);
    // The floor keeps the logarithm finite with all bands killed: it reads -240 dB.
    return 20 * std::log10(std::max(std::abs(sum), 1e-12));
}

void ChannelStrip::process(float* frames, int count) {
    // Gains move linearly over the block to their targets.
    const double step = count > 0 ? 1.0 / count : 0;
    const double gainStep = (gainTarget_ - gain_) * step;
    double bandStep[3];
    for (int b = 0; b < 3; ++b) bandStep[b] = (bandTarget_[b] - band_[b]) * step;
    for (int i = 0; i < count; ++i) {
        gain_ += gainStep;
        for (int b = 0; b < 3; ++b) band_[b] += bandStep[b];
        for (int c = 0; c < 2; ++c) {
            const float x = float(frames[2 * i + c] * gain_);
            const float low = lowAllPass_.process(c, lowB_.process(c, lowA_.process(c, x)));
            const float rest = restB_.process(c, restA_.process(c, x));
            const float mid = midB_.process(c, midA_.process(c, rest));
            const float high = highB_.process(c, highA_.process(c, rest));
            float y = float(band_[0] * low + band_[1] * mid + band_[2] * high);
            if (filterMode_ != 0) y = filterB_.process(c, filterA_.process(c, y));
            frames[2 * i + c] = y;
        }
    }
    // Lands exactly on the targets, so rounding in the added steps does not build up from block to
    // block.
    gain_ = gainTarget_;
    for (int b = 0; b < 3; ++b) band_[b] = bandTarget_[b];
}

}  // namespace kivo_engine
