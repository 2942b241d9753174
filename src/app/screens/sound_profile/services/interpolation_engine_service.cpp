/*
 * Builds graphic-equalizer curves from axis scores in two ways. projectTonalFilterScores sums the
 * responses of the tonal filters at each band; the older path turns scores into gains at fixed
 * anchor frequencies, interpolates between those and then limits the step from band to band. Both
 * return one gain per band, in the band set's order, and keep nothing between calls.
 * bandSetForProcessor picks the bands to build a curve on.
 */
#include "screens/sound_profile/services/interpolation_engine_service.h"

#include <algorithm>
#include <cmath>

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
// Serves both as the gain of one score point and as the largest step between neighbouring bands,
// so a change here moves both.
constexpr double kOlderStepDb = 1.5;

double valueAt(const std::map<SoundAxisId, double>& gains, SoundAxisId axis) {
    const auto it = gains.find(axis);
    return it == gains.end() ? 0.0 : it->second;
}

// Holds the end anchors' gains flat outside 60 to 9000 Hz and interpolates over log frequency
// between them. With lowMid at 0 dB and presence at 3 dB, 600 Hz lies about 0.28 of the way from
// 320 to 3000 Hz and gets about 0.84 dB.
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
    // The segments join without gaps, so only a NaN frequency, which fails the comparisons above,
    // gets here.
    return 0;
}

// Looks at the inner anchors only, and strictly between the two bands: 100 to 200 Hz crosses 120,
// while 120 to 200 Hz crosses none. Expects previousHz below currentHz.
bool crossesAnchorBoundary(double previousHz, double currentHz) {
    for (std::size_t i = 1; i + 1 < std::size(kAnchors); ++i)
        if (previousHz < kAnchors[i].frequencyHz && kAnchors[i].frequencyHz < currentHz) return true;
    return false;
}

std::vector<GraphicEqBand> limitAdjacentBandSteps(std::vector<GraphicEqBand> bands) {
    // Runs upward and measures against the neighbour already limited, so a jump spreads over later
    // bands: 0, 3, 3 dB with no anchor between them becomes 0, 1.5, 3. The first band keeps its
    // gain.
    for (std::size_t i = 1; i < bands.size(); ++i) {
        const GraphicEqBand& previous = bands[i - 1];
        if (crossesAnchorBoundary(previous.frequencyHz, bands[i].frequencyHz)) continue;
        const double step = bands[i].gainDb - previous.gainDb;
        if (std::abs(step) > kOlderStepDb) bands[i].gainDb = previous.gainDb + std::copysign(kOlderStepDb, step);
    }
    return bands;
}

}  // namespace

std::vector<GraphicEqBand> InterpolationEngineService::projectTonalFilterScores(const AxisScores& scores,
                                                                                const GraphicEqBandSet& bands,
                                                                                int schemaVersion) const {
    const double strong = strongGainDbOf(schemaVersion);
    std::vector<GraphicEqBand> curve;
    curve.reserve(bands.frequenciesHz().size());
    for (double f : bands.frequenciesHz()) {
        double sum = 0;
        for (const auto& filter : axisFilters()) {
            const double g = gainForTonalScore(scoreOf(scores, filter.axis), strong);
            if (g != 0) sum += filterMagnitudeDb(filter, f, g);
        }
        curve.push_back({f, roundToHalfDb(std::clamp(sum, -strong, strong))});
    }
    return curve;
}

std::vector<GraphicEqBand> InterpolationEngineService::interpolateAxisScores(const AxisScores& scores,
                                                                             const GraphicEqBandSet& bands) const {
    std::map<SoundAxisId, double> gains;
    // A score of 1 gives 1.5 dB and 2 gives 3 dB; anything beyond is held at 3. An axis missing
    // from the scores counts as 0.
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
    // Limiting comes after rounding; the 1.5 dB step is a multiple of 0.5, so limited bands stay
    // on the half-dB grid.
    return limitAdjacentBandSteps(std::move(curve));
}

QString InterpolationEngineService::bandSetIdFor(const GraphicEqBandSet& bands) {
    return QStringLiteral("graphic_eq_v2_%1_band").arg(bands.size());
}

GraphicEqBandSet InterpolationEngineService::bandSetForProcessor(const DeviceControlController* controller) {
    if (!controller || !controller->inputEqualizerGains()) return GraphicEqBandSet::defaultSet();
    // A spec the controller has adopted wins over the one in its profile.
    if (const auto& adopted = controller->inputEqualizerSpec()) return GraphicEqBandSet::ofInputEqualizer(*adopted);
    if (const ProcessorProfile* profile = controller->profile(); profile && profile->inputEqualizer)
        return GraphicEqBandSet::ofInputEqualizer(*profile->inputEqualizer);
    return GraphicEqBandSet::defaultSet();
}

}  // namespace quorvalen
