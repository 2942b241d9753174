#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "models/app_locale.h"
#include "models/microphone_calibration_profile.h"
#include "screens/landing/settings/landing_settings_panel.h"
#include "screens/settings/settings_section.h"
#include "services/landing_settings_service.h"

namespace quorvalen {

class AppLocaleProvider;
class AudioDeviceProvider;
class PreferenceStore;

namespace platform {
class FileSelector;
class MethodChannels;
}  // namespace platform

// The settings screen's values and operations: one load when the screen opens, then every change
// kept here and saved at once. Saves nobody awaits are logged on failure, never shown.
class SettingsScreenState : public QObject {
    Q_OBJECT
public:
    struct Parts {
        PreferenceStore* preferences = nullptr;
        // The app-wide device catalogue; null where the build has none.
        AudioDeviceProvider* devices = nullptr;
        AppLocaleProvider* locale = nullptr;
        std::shared_ptr<platform::FileSelector> files;
        std::shared_ptr<platform::MethodChannels> channels;
        // Shows a toast over the screen.
        std::function<void(const QString&)> notify;
    };

    explicit SettingsScreenState(Parts parts, QObject* parent = nullptr);

    LandingSettingsService settingsService;
    bool loading = true;
    SettingsSectionId activeSection = SettingsSectionId::entradas;
    bool deviceControlEnabled = true;
    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    bool delayWithEtc = false;
    int interfaceSampleRate = 48000;
    bool showCoherenceOverlay = true;
    bool showInstantDelayOverlay = true;
    int tfSmoothingDivisions = 0;
    double magnitudeAxisMin = -20.0;
    double magnitudeAxisMax = 20.0;
    double averagingTauSeconds = 0.5;
    double delayMeasurementVolume = 0.5;
    QColor magnitudeCurveColor = QColor::fromRgba(0xFFFF8C00);
    QColor phaseCurveColor = QColor::fromRgba(0xFF00E5FF);
    std::optional<MicrophoneCalibrationProfile> microphoneCalibration;
    bool swapSidebars = false;

    // Reads the stored values into the state and leaves the loading state.
    void initialize();
    // After this nothing is touched or shown any more.
    void dispose() { disposed_ = true; }
    bool shown() const { return !disposed_; }

    void setActiveSection(SettingsSectionId section);

    // The panel's inputs for one of its sections, with this state's values and handlers.
    LandingSettingsPanelInputs panelInputs(LandingSettingsPanelSection section);

    QCoro::Task<void> ensureProviderReady();
    QCoro::Task<void> selectInputOnPurpose(AudioDeviceProvider& devices, QString deviceId);
    QCoro::Task<void> loadOrReplaceMicrophoneCalibration();
    QCoro::Task<void> removeMicrophoneCalibration();

    void onMagnitudeAxisRangeChanged(double min, double max);
    void onMagnitudeAxisRangeChangeEnd(double min, double max);
    void onMagnitudeAxisPresetSelected(double spanDb);
    void onMagnitudeAxisAutoPressed();
    void onMagnitudeAxisResetPressed();

    void setAnalysisMode(LandingAnalysisMode mode);
    void setDelayWithEtc(bool on);
    void setShowCoherenceOverlay(bool on);
    void setShowInstantDelayOverlay(bool on);
    void setTfSmoothingDivisions(int divisions);
    void setAveragingTauSeconds(double seconds);
    void setDelayMeasurementVolume(double level);
    void setMagnitudeCurveColor(const QColor& color);
    void setPhaseCurveColor(const QColor& color);
    void setInterfaceSampleRate(int rateHz);
    void setSwapSidebars(bool swap);
    void setDeviceControlEnabled(bool enabled);
    void setLocale(const AppLocale& locale);

signals:
    // The screen rebuilds.
    void changed();

private:
    void setState(const std::function<void()>& change);
    void setMagnitudeAxisRange(bool save, double min, double max);
    // Runs a save without waiting for it; a failure is logged.
    static void saveDetached(std::function<void()> write);

    Parts parts_;
    bool disposed_ = false;
};

}  // namespace quorvalen
