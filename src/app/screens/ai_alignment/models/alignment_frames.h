#pragma once

#include <QMetaType>
#include <QList>
#include <optional>

#include "screens/ai_alignment/models/sweep_capture_report.h"
#include "utils/complex.h"

namespace quorvalen {

struct TransferFunctionData;

// The analyser's two complex half spectra of one frame, of equal length.
struct FrameSpectra {
    QList<Complex> measurementSpectrum;
    QList<Complex> referenceSpectrum;
};

// One transfer-function frame of a measurement engine. A value: its lists are shared, never changed.
class AlignmentTfFrame {
public:
    QList<double> frequenciesHz;
    QList<double> magnitudeDb;
    QList<double> phaseDeg;     // all 0 in a sweep result
    QList<double> coherence;    // in a sweep result, the per-band confidence
    double meanCoherence = 0.0;
    bool capturable = false;
    std::optional<double> repeatRulerDb;
    std::optional<FrameSpectra> spectra;
    std::optional<SweepCaptureReport> sweepReport;

    bool isCapturable() const { return capturable && !frequenciesHz.isEmpty() && !coherence.isEmpty(); }
    // Same bands and confidence with another transfer; spectra and sweep report are dropped.
    AlignmentTfFrame withTransfer(QList<double> magnitude, QList<double> phase) const;
    AlignmentTfFrame withoutSpectra() const;
    static AlignmentTfFrame fromTransferFunction(const TransferFunctionData& frame);
};

// 20 log10(rms), -120 dBFS for an rms of 1e-12 or less.
double rmsToDbfs(double rms);

// One level frame of a measurement engine.
struct AlignmentLevelFrame {
    double measurementDbfs = -120.0;
    double referenceDbfs = -120.0;
    bool referenceReady = false;
    bool clipped = false;
    double sweepProgress = 0.0;

    // Levels of 20 log10(rms), -120 dBFS for an rms of 1e-12 or less.
    static AlignmentLevelFrame fromRms(double measurementRms, double referenceRms, bool referenceReady,
                                       bool clipped = false, double sweepProgress = 0.0);
};

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::AlignmentTfFrame)
Q_DECLARE_METATYPE(quorvalen::AlignmentLevelFrame)
