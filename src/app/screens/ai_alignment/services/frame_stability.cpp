/*
 * Decides when a measured curve has settled, and merges a window of frames into one.
 * FrameStability compares each frame with the one before it, while AccumulatedStability estimates
 * the remaining movement from coherence and frame count and stores no curve. Both count good steps
 * in a row, need two, and start over after a bad one; reset() clears that history for a new
 * series. averageAlignmentFrames() keeps no state.
 */
#include "screens/ai_alignment/services/frame_stability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "utils/phase_math.h"

namespace quorvalen {

namespace {

constexpr double kCoherenceNeeded = 0.5;
constexpr double kSettledDb = 0.8;
constexpr int kStableStepsNeeded = 2;
constexpr double kMinPhaseWeight = 0.001;

}  // namespace

// Constant at both ends and linear between 200 and 500 Hz: at 350 Hz it allows 4.0 - 3.2 * 150 /
// 300 = 2.4 dB.
double FrameStability::toleranceDbAt(double f) {
    if (f <= 200.0) return 4.0;
    if (f >= 500.0) return 0.8;
    return 4.0 - 3.2 * (f - 200.0) / 300.0;
}

bool FrameStability::feed(const AlignmentTfFrame& frame) {
    // The new frame becomes the baseline before any early return, so a change of size costs one
    // step and the next frame can be compared again.
    const auto previousMagnitude = std::move(previousMagnitude_);
    const auto previousCoherence = std::move(previousCoherence_);
    previousMagnitude_ = frame.magnitudeDb;
    previousCoherence_ = frame.coherence;
    if (!previousMagnitude || previousMagnitude->size() != frame.magnitudeDb.size()) {
        stableCount_ = 0;
        return false;
    }
    const qsizetype n = std::min(frame.magnitudeDb.size(), frame.coherence.size());
    // Without a frequency for each compared bin, the strictest tolerance of 0.8 dB applies
    // throughout.
    const bool perFrequency = frame.frequenciesHz.size() >= n;
    double sum = 0.0;
    int counted = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (frame.coherence[i] < kCoherenceNeeded) continue;
        // A bin counts only if it was coherent in both frames, since otherwise the difference
        // would mostly show noise.
        if (i >= previousCoherence->size() || (*previousCoherence)[i] < kCoherenceNeeded) continue;
        const double tolerance = perFrequency ? toleranceDbAt(frame.frequenciesHz[i]) : 0.8;
        // Changes are summed as shares of their tolerance: 2 dB is 0.5 at 100 Hz but 2.5 at 1 kHz,
        // and their mean of 1.5 would fail the limit of 1.
        sum += std::abs(frame.magnitudeDb[i] - (*previousMagnitude)[i]) / tolerance;
        ++counted;
    }
    if (counted == 0) {
        stableCount_ = 0;
        return false;
    }
    // The first frame only sets the baseline, so the third is the earliest that can return true.
    stableCount_ = sum / counted <= 1.0 ? stableCount_ + 1 : 0;
    return stableCount_ >= kStableStepsNeeded;
}

void FrameStability::reset() {
    previousMagnitude_.reset();
    previousCoherence_.reset();
    stableCount_ = 0;
}

int AccumulatedStability::frameCeiling() { return static_cast<int>(std::lround(framesForRepeatDeltaDb())); }

bool AccumulatedStability::judgesAnyPointOf(const QList<double>& coherence) {
    return std::any_of(coherence.begin(), coherence.end(), [](double c) { return c >= kCoherenceNeeded; });
}

CurveSettling AccumulatedStability::feed(const QList<double>& coherence, int n) {
    double sum = 0.0;
    int counted = 0;
    for (double c : coherence) {
        // Written as a negation so that NaN is skipped as well.
        if (!(c >= kCoherenceNeeded)) continue;
        double movement;
        if (c >= 1.0) movement = 0.0;
        else if (n > 0) movement = repeatDeltaDbPerRelativeError * std::sqrt((1.0 - c) / (2.0 * n * c));
        else movement = std::numeric_limits<double>::infinity();
        sum += movement;
        ++counted;
    }
    const std::optional<double> mean = counted > 0 ? std::optional<double>(sum / counted) : std::nullopt;
    const bool settledNow = mean && *mean <= kSettledDb;
    const int ceiling = frameCeiling();
    const bool atCeiling = n >= ceiling;
    // Feeding the same frame count again is no new step and leaves the settled count alone.
    if (n != lastFrameCount_) {
        // Two settled steps must come before the ceiling. A count of 0 or 1 on reaching it falls
        // to 0 and stays there, leaving atCeiling to report the end.
        const bool lateFirstSettle = atCeiling && settledCount_ < kStableStepsNeeded;
        settledCount_ = settledNow && !lateFirstSettle ? settledCount_ + 1 : 0;
        lastFrameCount_ = n;
    }
    double progress = static_cast<double>(n) / ceiling;
    // Movement falls with the square root of the frames, so the squared ratio is the share of
    // frames gathered: a mean of 1.6 dB gives (0.8 / 1.6)^2 = 0.25. The larger of both measures
    // wins.
    if (mean) progress = std::max(progress, *mean > 0.0 ? std::pow(kSettledDb / *mean, 2.0) : 1.0);
    return {std::clamp(progress, 0.0, 1.0), settledCount_ >= kStableStepsNeeded, atCeiling};
}

void AccumulatedStability::reset() {
    settledCount_ = 0;
    lastFrameCount_ = 0;
}

AlignmentTfFrame averageAlignmentFrames(const QList<AlignmentTfFrame>& frames) {
    if (frames.isEmpty()) throw std::invalid_argument("averageAlignmentFrames needs at least one frame.");
    const AlignmentTfFrame& last = frames.last();
    const qsizetype bins = last.frequenciesHz.size();
    std::vector<const AlignmentTfFrame*> kept;
    // Only frames whose four lists match the newest frame's bin count can be averaged bin by bin.
    for (const auto& f : frames)
        if (f.frequenciesHz.size() == bins && f.coherence.size() == bins && f.magnitudeDb.size() == bins &&
            f.phaseDeg.size() == bins)
            kept.push_back(&f);
    if (kept.size() < 2) return last;

    const std::size_t m = kept.size();
    QList<double> magnitude(bins), phase(bins), coherence(bins);
    std::vector<double> levels(m), angles(m), weights(m);
    double coherenceSum = 0.0;
    for (qsizetype b = 0; b < bins; ++b) {
        double c = 0.0;
        for (std::size_t k = 0; k < m; ++k) {
            const double cb = kept[k]->coherence[b];
            c += cb;
            levels[k] = kept[k]->magnitudeDb[b];
            angles[k] = kept[k]->phaseDeg[b];
            // The floor keeps the total weight above zero when a bin has no coherence in any
            // frame.
            weights[k] = std::max(cb, kMinPhaseWeight);
        }
        coherence[b] = c / m;
        coherenceSum += coherence[b];
        magnitude[b] = energyMeanDb(levels);
        // Angles need a circular mean: 359 and 1 degrees average to about 0, not 180.
        phase[b] = circularMeanDegrees(angles, weights).meanDegrees;
    }

    std::optional<double> ruler;
    // Keeps the largest ruler among the averaged frames, or none if no frame carries one.
    for (const auto* f : kept)
        if (f->repeatRulerDb && (!ruler || *f->repeatRulerDb > *ruler)) ruler = f->repeatRulerDb;

    AlignmentTfFrame out;
    out.frequenciesHz = last.frequenciesHz;
    out.magnitudeDb = std::move(magnitude);
    out.phaseDeg = std::move(phase);
    out.coherence = std::move(coherence);
    out.meanCoherence = bins > 0 ? coherenceSum / bins : 0.0;
    out.capturable = last.capturable;
    out.repeatRulerDb = ruler;
    return out;
}

}  // namespace quorvalen
