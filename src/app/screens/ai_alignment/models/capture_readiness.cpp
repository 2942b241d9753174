/*
 * Judges whether a measurement can be captured now. All criteria are evaluated once from the
 * latest frames and stored; the engine and the settling then decide which of them hold a capture
 * back. The pending criteria are the blocking ones that are not met.
 */
#include "screens/ai_alignment/models/capture_readiness.h"

#include "screens/ai_alignment/models/alignment_frames.h"
#include "utils/vu_levels.h"

namespace quorvalen {

CaptureReadiness CaptureReadiness::from(AlignmentEngineKind engine, const AlignmentTfFrame* latestFrame,
                                        const AlignmentLevelFrame* latestLevel, std::optional<CurveSettling> settling,
                                        bool frameStable) {
    CaptureReadiness readiness;
    readiness.engine_ = engine;
    readiness.settling_ = settling;
    const double level = applyVuNoiseGateDbfs(latestLevel ? latestLevel->measurementDbfs : -60.0);
    // Results are stored by the criterion's enum value. A null transfer frame fails warmup and
    // coherence; a null level frame fails the reference but passes clipping.
    auto set = [&](CaptureCriterion criterion, bool met) { readiness.met_[static_cast<int>(criterion)] = met; };
    set(CaptureCriterion::warmup, latestFrame && latestFrame->isCapturable());
    set(CaptureCriterion::reference, latestLevel && latestLevel->referenceReady);
    set(CaptureCriterion::coherence, latestFrame && latestFrame->meanCoherence >= kMinimumCoherence);
    set(CaptureCriterion::signalLevel, level >= kMinimumLevelDbfs);
    set(CaptureCriterion::stability, frameStable);
    set(CaptureCriterion::clipping, !(latestLevel && latestLevel->clipped));
    return readiness;
}

QList<CaptureCriterion> CaptureReadiness::orderedFor(AlignmentEngineKind engine) {
    using C = CaptureCriterion;
    if (isSweep(engine)) return {C::warmup, C::signalLevel, C::clipping};
    return {C::warmup, C::reference, C::coherence, C::signalLevel, C::stability};
}

QList<CaptureCriterion> CaptureReadiness::blockingCriteria() const {
    using C = CaptureCriterion;
    // Clipping is listed for a sweep but does not block it, just as coherence does not block the
    // interface engine.
    if (isSweep(engine_)) return {C::warmup, C::signalLevel};
    // Stability blocks only while a settling exists that is not at its ceiling.
    if (!settling_ || settling_->atCeiling) return {C::warmup, C::reference, C::signalLevel};
    return {C::warmup, C::reference, C::signalLevel, C::stability};
}

QList<CaptureCriterion> CaptureReadiness::pending() const {
    QList<CaptureCriterion> unmet;
    for (CaptureCriterion criterion : blockingCriteria())
        if (!passed(criterion)) unmet << criterion;
    return unmet;
}

std::optional<CaptureCriterion> CaptureReadiness::firstPending() const {
    // The order of blockingCriteria decides which comes first: with reference and stability both
    // unmet, reference is returned.
    const QList<CaptureCriterion> unmet = pending();
    if (unmet.isEmpty()) return std::nullopt;
    return unmet.front();
}

}  // namespace quorvalen
