#pragma once

#include <QMetaType>
#include <optional>
#include <string>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

enum class AudioReferenceSource { inputRight, serviceStream };
std::string toString(AudioReferenceSource source);

// Levels of one analysis block (full scale 1.0).
struct InputLevelData {
    double measurementRms = 0.0;
    double referenceRms = 0.0;
    bool referenceReady = false;
};

// One block's transfer function (or, in the spectrum-only mode, its measurement spectrum) on the band grid.
struct TransferFunctionData {
    std::optional<std::vector<double>> displayMagnitudeDb;
    std::optional<std::vector<double>> screenedCoherence;
    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;
    std::vector<double> phaseDeg;
    std::vector<double> instantMagnitudeDb;
    std::vector<double> instantPhaseDeg;
    std::vector<double> coherence;
    std::optional<double> streamingDelaySeconds;
    bool settled = false;
    std::optional<int> delayEstimateEpoch;
    // The reference alignment the block and its delay estimate were taken behind (the analyser may change it
    // by itself): the estimate plus this is the delay of the measurement behind the unaligned reference.
    std::optional<double> referenceAlignmentSeconds;
    std::optional<std::vector<Complex>> referenceSpectrum;
    std::optional<std::vector<Complex>> measurementSpectrum;
};

// The two magnitude spectra of one block (no reader in the system; kept for diagnostics).
struct StereoSpectrumData {
    std::vector<double> measurementMagnitude;
    std::vector<double> referenceMagnitude;
};

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::InputLevelData)
Q_DECLARE_METATYPE(quorvalen::TransferFunctionData)
Q_DECLARE_METATYPE(quorvalen::StereoSpectrumData)
