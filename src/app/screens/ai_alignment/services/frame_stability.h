#pragma once

#include <QList>
#include <optional>

#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/models/curve_settling.h"

namespace quorvalen {

// Judges consecutive live frames against each other: stable after two steps within tolerance.
class FrameStability {
public:
    bool feed(const AlignmentTfFrame& frame);
    void reset();

    // Allowed frame-to-frame change of a bin, dB.
    static double toleranceDbAt(double frequencyHz);

private:
    std::optional<QList<double>> previousMagnitude_;
    std::optional<QList<double>> previousCoherence_;
    int stableCount_ = 0;
};

// Judges an accumulated transfer estimate by its coherence and the number of frames summed.
class AccumulatedStability {
public:
    CurveSettling feed(const QList<double>& coherence, int frameCount);
    void reset();

    static bool judgesAnyPointOf(const QList<double>& coherence);
    // Frames at which a bin of coherence 0.5 reaches the settled movement.
    static int frameCeiling();

private:
    int settledCount_ = 0;
    int lastFrameCount_ = 0;
};

// One frame from a non-empty window of frames, oldest first.
AlignmentTfFrame averageAlignmentFrames(const QList<AlignmentTfFrame>& frames);

}  // namespace quorvalen
