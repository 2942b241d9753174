/*
 * Holds the lab's settings as plain values, each with the default it has when nothing is stored.
 * The load starts from a default-constructed snapshot and overwrites its fields, but it repeats
 * many of these defaults as its own fallbacks, so a changed default has to be changed in both
 * places.
 */
#pragma once

#include <QColor>
#include <optional>

#include "models/microphone_calibration_profile.h"
#include "utils/analysis_config.h"
#include "utils/delay_calculation.h"

namespace quorvalen {

// Every lab setting as one immutable value; the defaults are those of an empty store.
struct LandingSettingsSnapshot {
    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    int fftSize = 8192;
    bool showUnifiedChart = true;
    bool showCoherenceOverlay = true;
    bool showInstantDelayOverlay = true;
    int tfSmoothingDivisions = 0;
    double magnitudeAxisMin = -20.0;
    double magnitudeAxisMax = 20.0;
    double averagingTauSeconds = 0.5;
    double delayMeasurementVolume = 0.5;
    // Opaque orange: alpha FF, red FF, green 8C, blue 00.
    QColor magnitudeCurveColor = QColor::fromRgba(0xFFFF8C00);
    QColor phaseCurveColor = QColor::fromRgba(0xFF00E5FF);
    double preferredChartHeightFraction = 0.72;
    double wideChartsPaneFraction = 0.7;
    // Empty means that no calibration is stored or that the stored one could not be read.
    std::optional<MicrophoneCalibrationProfile> microphoneCalibration;
    bool swapSidebars = false;
    DelayCalculationId delayCalculation = DelayCalculationId::m5;
    int interfaceSampleRate = 48000;
    bool hideMagnitudeLowCoherence = false;
    double magnitudeCoherenceThreshold = 0.2;

    // The one shared default snapshot.
    static const LandingSettingsSnapshot& defaults();

    // Compares member by member, so a new field takes part without further code.
    friend bool operator==(const LandingSettingsSnapshot&, const LandingSettingsSnapshot&) = default;
};

}  // namespace quorvalen
