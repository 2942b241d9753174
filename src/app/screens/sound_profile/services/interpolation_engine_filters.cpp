// The tonal filters of the curve projection; kept apart so that the clip generator shares them
// without the processor code.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "screens/sound_profile/services/interpolation_engine_service.h"

namespace quorvalen {

// Built once, on the first call, and kept until the program ends, so references to it and pointers
// from filterFor() stay valid. Shelves cover the two ends of the range and peaks the middle.
const std::vector<SoundProfileFilter>& InterpolationEngineService::axisFilters() {
    static const std::vector<SoundProfileFilter> filters{
        {SoundAxisId::bass, SoundProfileFilterKind::lowShelf, 100, 0.75},
        {SoundAxisId::lowMid, SoundProfileFilterKind::peaking, 320, 0.75},
        {SoundAxisId::presence, SoundProfileFilterKind::peaking, 3000, 0.75},
        {SoundAxisId::treble, SoundProfileFilterKind::highShelf, 9000, 0.75},
    };
    return filters;
}

// Null when no filter in the table carries the axis, so callers must check.
const SoundProfileFilter* InterpolationEngineService::filterFor(SoundAxisId axis) {
    for (const auto& filter : axisFilters())
        if (filter.axis == axis) return &filter;
    return nullptr;
}

// Scores beyond the range count as its ends: 5 acts like 2 and gives strongDb. Scores of 1 and -1
// ignore strongDb and use the fixed gentle gain.
double InterpolationEngineService::gainForTonalScore(int score, double strongDb) {
    switch (std::clamp(score, -2, 2)) {
        case -2: return -strongDb;
        case -1: return -kGentleGainDb;
        case 1: return kGentleGainDb;
        case 2: return strongDb;
        default: return 0;
    }
}

// Standard biquad equalizer formulas. The division by 40 makes a squared the linear gain: 6 dB
// gives a of about 1.41 and a gain of about 2. At 0 dB a is 1, numerator and denominator match,
// and the filter is flat. The coefficients are not divided by a0, so whoever runs the filter has
// to do that.
BiquadCoefficients InterpolationEngineService::coefficientsFor(const SoundProfileFilter& filter, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * filter.centerHz / kSampleRate;
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * filter.q);
    const double sqrtA2Alpha = 2 * std::sqrt(a) * alpha;
    switch (filter.kind) {
        case SoundProfileFilterKind::lowShelf:
            return {a * ((a + 1) - (a - 1) * cosW + sqrtA2Alpha),
                    2 * a * ((a - 1) - (a + 1) * cosW),
                    a * ((a + 1) - (a - 1) * cosW - sqrtA2Alpha),
                    (a + 1) + (a - 1) * cosW + sqrtA2Alpha,
                    -2 * ((a - 1) + (a + 1) * cosW),
                    (a + 1) + (a - 1) * cosW - sqrtA2Alpha};
        case SoundProfileFilterKind::highShelf:
            return {a * ((a + 1) + (a - 1) * cosW + sqrtA2Alpha),
                    -2 * a * ((a - 1) + (a + 1) * cosW),
                    a * ((a + 1) + (a - 1) * cosW - sqrtA2Alpha),
                    (a + 1) - (a - 1) * cosW + sqrtA2Alpha,
                    2 * ((a - 1) - (a + 1) * cosW),
                    (a + 1) - (a - 1) * cosW - sqrtA2Alpha};
        case SoundProfileFilterKind::peaking:
            // Peaking uses the return after the switch, so every path yields a value.
            break;
    }
    return {1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW, 1 - alpha / a};
}

// Evaluates numerator and denominator on the unit circle at the given frequency. Both magnitudes
// stay squared, hence 10 and not 20 before the logarithm. A peaking filter gives exactly gainDb at
// its centre.
double InterpolationEngineService::filterMagnitudeDb(const SoundProfileFilter& filter, double frequencyHz,
                                                     double gainDb) {
    const BiquadCoefficients c = coefficientsFor(filter, gainDb);
    const double w = 2 * std::numbers::pi * frequencyHz / kSampleRate;
    const double nRe = c.b0 + c.b1 * std::cos(w) + c.b2 * std::cos(2 * w);
    const double nIm = -(c.b1 * std::sin(w) + c.b2 * std::sin(2 * w));
    const double dRe = c.a0 + c.a1 * std::cos(w) + c.a2 * std::cos(2 * w);
    const double dIm = -(c.a1 * std::sin(w) + c.a2 * std::sin(2 * w));
    return 10 * std::log10((nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm));
}

// Ties go away from zero: 1.26 becomes 1.5, and -0.25 becomes -0.5.
double InterpolationEngineService::roundToHalfDb(double value) { return std::round(value * 2) / 2; }

}  // namespace quorvalen
