#pragma once

#include <QList>
#include <array>
#include <optional>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/curve_settling.h"

namespace quorvalen {

class AlignmentTfFrame;
struct AlignmentLevelFrame;

enum class CaptureCriterion { warmup, reference, coherence, signalLevel, stability, clipping };

// Whether the live measurement may be captured now, and which criteria are met.
class CaptureReadiness {
public:
    static constexpr double kMinimumCoherence = 0.5;
    static constexpr double kMinimumLevelDbfs = -50.0;

    static CaptureReadiness from(AlignmentEngineKind engine, const AlignmentTfFrame* latestFrame,
                                 const AlignmentLevelFrame* latestLevel, std::optional<CurveSettling> settling,
                                 bool frameStable);
    // The checklist order of an engine kind.
    static QList<CaptureCriterion> orderedFor(AlignmentEngineKind engine);

    bool passed(CaptureCriterion criterion) const { return met_[static_cast<int>(criterion)]; }
    // The criteria that must all be met to capture.
    QList<CaptureCriterion> blockingCriteria() const;
    bool isReady() const { return pending().isEmpty(); }
    QList<CaptureCriterion> pending() const;
    std::optional<CaptureCriterion> firstPending() const;
    AlignmentEngineKind engine() const { return engine_; }
    const std::optional<CurveSettling>& settling() const { return settling_; }

private:
    std::array<bool, 6> met_{};
    AlignmentEngineKind engine_ = AlignmentEngineKind::interface;
    std::optional<CurveSettling> settling_;
};

}  // namespace quorvalen
