/*
 * Turns the analyser's raw results into the frames the alignment works with: transfer data becomes
 * an AlignmentTfFrame, linear rms values become levels in dBFS. Frames are changed by building new
 * ones, and withoutSpectra relies on withTransfer to leave the spectra behind.
 */
#include "screens/ai_alignment/models/alignment_frames.h"

#include <cmath>
#include <numeric>

#include "services/analysis_frames.h"

namespace quorvalen {

namespace {
QList<double> listOf(const std::vector<double>& values) { return QList<double>(values.begin(), values.end()); }
QList<Complex> listOf(const std::vector<Complex>& values) { return QList<Complex>(values.begin(), values.end()); }
}  // namespace

// The threshold keeps log10 away from 0; an rms of 1.0 gives 0 dBFS and 0.1 gives -20. A NaN fails
// the comparison and also gives -120.
double rmsToDbfs(double rms) { return rms > 1e-12 ? 20.0 * std::log10(rms) : -120.0; }

AlignmentTfFrame AlignmentTfFrame::withTransfer(QList<double> magnitude, QList<double> phase) const {
    // Fields are copied one by one, so a new field stays at its default unless it is added here.
    // The given lists are not checked against the length of frequenciesHz.
    AlignmentTfFrame frame;
    frame.frequenciesHz = frequenciesHz;
    frame.magnitudeDb = std::move(magnitude);
    frame.phaseDeg = std::move(phase);
    frame.coherence = coherence;
    frame.meanCoherence = meanCoherence;
    frame.capturable = capturable;
    frame.repeatRulerDb = repeatRulerDb;
    return frame;
}

AlignmentTfFrame AlignmentTfFrame::withoutSpectra() const {
    if (!spectra) return *this;
    return withTransfer(magnitudeDb, phaseDeg);
}

AlignmentTfFrame AlignmentTfFrame::fromTransferFunction(const TransferFunctionData& data) {
    AlignmentTfFrame frame;
    frame.coherence = listOf(data.coherence);
    // Without coherence values the mean is 0.0, which avoids dividing 0 by 0; {0.9, 0.7} gives
    // 0.8.
    frame.meanCoherence = data.coherence.empty()
                              ? 0.0
                              : std::accumulate(data.coherence.begin(), data.coherence.end(), 0.0) /
                                    double(data.coherence.size());
    frame.frequenciesHz = listOf(data.frequenciesHz);
    // Instant curves win when present; magnitude and phase each make this choice on their own.
    frame.magnitudeDb = listOf(data.instantMagnitudeDb.empty() ? data.magnitudeDb : data.instantMagnitudeDb);
    frame.phaseDeg = listOf(data.instantPhaseDeg.empty() ? data.phaseDeg : data.instantPhaseDeg);
    frame.capturable = data.settled;
    if (data.measurementSpectrum && data.referenceSpectrum &&
        data.measurementSpectrum->size() == data.referenceSpectrum->size())
        frame.spectra = FrameSpectra{listOf(*data.measurementSpectrum), listOf(*data.referenceSpectrum)};
    return frame;
}

AlignmentLevelFrame AlignmentLevelFrame::fromRms(double measurementRms, double referenceRms, bool referenceReady,
                                                 bool clipped, double sweepProgress) {
    return {rmsToDbfs(measurementRms), rmsToDbfs(referenceRms), referenceReady, clipped, sweepProgress};
}

}  // namespace quorvalen
