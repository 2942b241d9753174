#include "screens/sound_profile/services/interpolation_engine_service.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

namespace {

struct Anchor {
    SoundAxisId axis;
    double frequencyHz;
};

// Sorted by frequency.
constexpr Anchor kAnchors[] = {{SoundAxisId::subBass, 60},
                               {SoundAxisId::bass, 120},
                               {SoundAxisId::lowMid, 320},
                               {SoundAxisId::presence, 3000},
                               {SoundAxisId::treble, 9000}};
constexpr double kOlderLimitDb = 3.0;
constexpr double kOlderStepDb = 1.5;

double valueAt(const std::map<SoundAxisId, double>& gains, SoundAxisId axis) {
    const auto it = gains.find(axis);
    return it == gains.end() ? 0.0 : it->second;
}

double interpolateFrequencyGain(const std::map<SoundAxisId, double>& gains, double f) {
    const Anchor& first = kAnchors[0];
    const Anchor& last = kAnchors[std::size(kAnchors) - 1];
    if (f <= first.frequencyHz) return valueAt(gains, first.axis);
    if (f >= last.frequencyHz) return valueAt(gains, last.axis);
    for (std::size_t i = 0; i + 1 < std::size(kAnchors); ++i) {
        const Anchor& lo = kAnchors[i];
        const Anchor& hi = kAnchors[i + 1];
        if (lo.frequencyHz <= f && f <= hi.frequencyHz) {
            const double vl = valueAt(gains, lo.axis);
            const double vh = valueAt(gains, hi.axis);
            return vl + (vh - vl) * (std::log10(f) - std::log10(lo.frequencyHz)) /
                            (std::log10(hi.frequencyHz) - std::log10(lo.frequencyHz));
        }
    }
    return 0;
}

bool crossesAnchorBoundary(double previousHz, double currentHz) {
    for (std::size_t i = 1; i + 1 < std::size(kAnchors); ++i)
        if (previousHz < kAnchors[i].frequencyHz && kAnchors[i].frequencyHz < currentHz) return true;
    return false;
}

std::vector<GraphicEqBand> limitAdjacentBandSteps(std::vector<GraphicEqBand> bands) {
    for (std::size_t i = 1; i < bands.size(); ++i) {
        const GraphicEqBand& previous = bands[i - 1];
        if (crossesAnchorBoundary(previous.frequencyHz, bands[i].frequencyHz)) continue;
        const double step = bands[i].gainDb - previous.gainDb;
        if (std::abs(step) > kOlderStepDb) bands[i].gainDb = previous.gainDb + std::copysign(kOlderStepDb, step);
    }
    return bands;
}

}  // namespace

const std::vector<SoundProfileFilterSpec>& InterpolationEngineService::filterSpecs() {
    static const std::vector<SoundProfileFilterSpec> specs{
        {SoundAxisId::bass, SoundProfileFilterKind::lowShelf, 100, 0.75},
        {SoundAxisId::lowMid, SoundProfileFilterKind::peaking, 320, 0.75},
        {SoundAxisId::presence, SoundProfileFilterKind::peaking, 3000, 0.75},
        {SoundAxisId::treble, SoundProfileFilterKind::highShelf, 9000, 0.75},
    };
    return specs;
}

const SoundProfileFilterSpec* InterpolationEngineService::filterFor(SoundAxisId axis) {
    for (const auto& spec : filterSpecs())
        if (spec.axis == axis) return &spec;
    return nullptr;
}

double InterpolationEngineService::gainForTonalScore(int score, double strongDb) {
    switch (std::clamp(score, -2, 2)) {
        case -2: return -strongDb;
        case -1: return -kGentleGainDb;
        case 1: return kGentleGainDb;
        case 2: return strongDb;
        default: return 0;
    }
}

BiquadCoefficients InterpolationEngineService::coefficientsFor(const SoundProfileFilterSpec& spec, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * spec.centerHz / kSampleRate;
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * spec.q);
    const double sqrtA2Alpha = 2 * std::sqrt(a) * alpha;
    switch (spec.kind) {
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
            break;
    }
    return {1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW, 1 - alpha / a};
}

double InterpolationEngineService::filterMagnitudeDb(const SoundProfileFilterSpec& spec, double frequencyHz,
                                                     double gainDb) {
    const BiquadCoefficients c = coefficientsFor(spec, gainDb);
    const double w = 2 * std::numbers::pi * frequencyHz / kSampleRate;
    const double nRe = c.b0 + c.b1 * std::cos(w) + c.b2 * std::cos(2 * w);
    const double nIm = -(c.b1 * std::sin(w) + c.b2 * std::sin(2 * w));
    const double dRe = c.a0 + c.a1 * std::cos(w) + c.a2 * std::cos(2 * w);
    const double dIm = -(c.a1 * std::sin(w) + c.a2 * std::sin(2 * w));
    return 10 * std::log10((nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm));
}

double InterpolationEngineService::roundToHalfDb(double value) { return std::round(value * 2) / 2; }

std::vector<GraphicEqBand> InterpolationEngineService::projectTonalFilterScores(const AxisScores& scores,
                                                                                const GraphicEqBandSet& bands,
                                                                                int schemaVersion) const {
    const double strong = strongGainDbOf(schemaVersion);
    std::vector<GraphicEqBand> curve;
    curve.reserve(bands.frequenciesHz().size());
    for (double f : bands.frequenciesHz()) {
        double sum = 0;
        for (const auto& spec : filterSpecs()) {
            const double g = gainForTonalScore(scoreOf(scores, spec.axis), strong);
            if (g != 0) sum += filterMagnitudeDb(spec, f, g);
        }
        curve.push_back({f, roundToHalfDb(std::clamp(sum, -strong, strong))});
    }
    return curve;
}

std::vector<GraphicEqBand> InterpolationEngineService::interpolateAxisScores(const AxisScores& scores,
                                                                             const GraphicEqBandSet& bands) const {
    std::map<SoundAxisId, double> gains;
    for (SoundAxisId axis : kAllSoundAxes)
        gains[axis] = std::clamp(scoreOf(scores, axis) * kOlderStepDb, -kOlderLimitDb, kOlderLimitDb);
    return interpolateAxisGains(gains, bands);
}

std::vector<GraphicEqBand> InterpolationEngineService::interpolateAxisGains(const std::map<SoundAxisId, double>& gains,
                                                                            const GraphicEqBandSet& bands) const {
    std::vector<GraphicEqBand> curve;
    curve.reserve(bands.frequenciesHz().size());
    for (double f : bands.frequenciesHz())
        curve.push_back(
            {f, roundToHalfDb(std::clamp(interpolateFrequencyGain(gains, f), -kOlderLimitDb, kOlderLimitDb))});
    return limitAdjacentBandSteps(std::move(curve));
}

QString InterpolationEngineService::bandSetIdFor(const GraphicEqBandSet& bands) {
    return QStringLiteral("graphic_eq_v2_%1_band").arg(bands.size());
}

GraphicEqBandSet InterpolationEngineService::bandSetForProcessor(const DeviceControlController* controller) {
    if (!controller || !controller->inputEqualizerGains()) return GraphicEqBandSet::defaultSet();
    if (const auto& adopted = controller->inputEqualizerSpec()) return GraphicEqBandSet::ofInputEqualizer(*adopted);
    if (const ProcessorProfile* profile = controller->profile(); profile && profile->inputEqualizer)
        return GraphicEqBandSet::ofInputEqualizer(*profile->inputEqualizer);
    return GraphicEqBandSet::defaultSet();
}

}  // namespace quorvalen
