#pragma once

#include <QColor>
#include <optional>

#include "models/microphone_calibration_profile.h"
#include "services/landing_settings_snapshot.h"

namespace quorvalen {

class PreferenceStore;

// A preference write the caller asked to hear about failed.
class LandingSettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lab's settings in the preference store: one load with defaults, one save per setting.
// Saves marked "ignored" log a failed write and go on; the others throw LandingSettingsWriteError.
class LandingSettingsService {
public:
    static constexpr const char* kAnalysisMode = "analysis_mode";
    static constexpr const char* kFftSize = "analysis_fft_size";
    static constexpr const char* kShowUnifiedChart = "show_unified_chart";
    static constexpr const char* kShowCoherenceOverlay = "show_coherence_overlay";
    static constexpr const char* kShowInstantDelayOverlay = "show_instant_delay_overlay";
    static constexpr const char* kTfSmoothingDivisions = "tf_smoothing_divisions";
    static constexpr const char* kMagnitudeAxisMin = "magnitude_axis_min";
    static constexpr const char* kMagnitudeAxisMax = "magnitude_axis_max";
    static constexpr const char* kAveragingTauSeconds = "averaging_tau_seconds";
    static constexpr const char* kDelayMeasurementVolume = "delay_measurement_volume";
    static constexpr const char* kGeneratorVolume = "generator_volume";
    static constexpr const char* kMagnitudeCurveColor = "magnitude_curve_color";
    static constexpr const char* kPhaseCurveColor = "phase_curve_color";
    static constexpr const char* kChartHeightFraction = "preferred_chart_height_fraction";
    static constexpr const char* kLegacyChartHeight = "preferred_chart_height";
    static constexpr const char* kWideChartsPaneFraction = "wide_charts_pane_fraction";
    static constexpr const char* kMicrophoneCalibration = "microphone_calibration_profile";
    static constexpr const char* kSwapSidebars = "swapSidebars";
    static constexpr const char* kObsoleteAnimationDuration = "chart_animation_duration_ms";
    static constexpr const char* kObsoleteRefreshRate = "chart_refresh_rate_hz";
    static constexpr const char* kDelayCalculation = "delay_calculation";
    static constexpr const char* kInterfaceSampleRate = "interface_sample_rate";
    static constexpr const char* kHideMagnitudeLowCoherence = "hide_magnitude_low_coherence";
    static constexpr const char* kMagnitudeCoherenceThreshold = "magnitude_coherence_threshold";

    explicit LandingSettingsService(PreferenceStore& store) : store_(store) {}

    // Every setting with its default; the whole default snapshot when any key holds a value of
    // another type or the store is unreadable. Removes the obsolete chart keys.
    LandingSettingsSnapshot load() const;

    void saveAnalysisMode(LandingAnalysisMode mode) const;
    void saveMagnitudeCurveColor(const QColor& color) const;
    void savePhaseCurveColor(const QColor& color) const;
    void saveShowCoherenceOverlay(bool show) const;
    void saveShowInstantDelayOverlay(bool show) const;
    void saveAveragingTauSeconds(double seconds) const;
    void saveTfSmoothingDivisions(int divisions) const;
    void saveMagnitudeAxisRange(double min, double max) const;
    void clearMicrophoneCalibration() const;
    void saveMicrophoneCalibration(const MicrophoneCalibrationProfile& profile) const;
    void saveSwapSidebars(bool swap) const;
    void saveDelayMeasurementVolume(double level) const;
    // These three throw LandingSettingsWriteError when the store refuses the write.
    void saveMagnitudeCoherenceBlanking(bool hide, double threshold) const;
    void saveDelayCalculation(DelayCalculationId id) const;
    void saveInterfaceSampleRate(int rateHz) const;

    // Parts of the load, usable alone; they throw nlohmann::json::type_error on a mistyped key.
    double loadMagnitudeCoherenceThreshold() const;
    double loadPreferredChartHeightFraction() const;
    // Removes the obsolete chart keys when present; throws LandingSettingsWriteError on a failed removal.
    void clearLegacyChartMotionPreferences() const;

    // A colour as its 32-bit ARGB integer and back.
    static long long argbOf(const QColor& color);
    static QColor colorFromArgb(long long argb);

private:
    LandingSettingsSnapshot read() const;
    void write(const char* key, nlohmann::json value, bool passOn) const;

    PreferenceStore& store_;
};

}  // namespace quorvalen
