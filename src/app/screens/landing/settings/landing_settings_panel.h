#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "models/app_locale.h"
#include "models/channel_routing.h"
#include "utils/analysis_config.h"
#include "utils/chart_layout.h"

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quorvalen {

class AudioDeviceProvider;
class FrameAnimation;

// The six sections of the lab's settings panel, in their order.
enum class LandingSettingsPanelSection { inputs, channels, analysis, visualization, stability, language };

// English for "en", Spanish for "es", Brazilian Portuguese for any other language (after the
// deprecated-subtag replacement); the country is ignored.
AppLocale normalizeSupportedLocale(const AppLocale& locale);

// What the host hands the panel: the values shown and one change operation per setting.
struct LandingSettingsPanelInputs {
    std::optional<LandingSettingsPanelSection> section;
    // The app-wide device catalogue; null where the build has none.
    AudioDeviceProvider* devices = nullptr;
    std::function<QCoro::Task<void>()> prepareDevices;
    std::function<void(AudioDeviceProvider&, QString)> onInputSelected;

    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    std::function<void(LandingAnalysisMode)> onAnalysisModeChanged;
    bool delayWithEtc = false;
    std::function<void(bool)> onDelayWithEtcChanged;
    bool showCoherenceOverlay = true;
    std::function<void(bool)> onShowCoherenceOverlayChanged;
    bool showInstantDelayOverlay = true;
    std::function<void(bool)> onShowInstantDelayOverlayChanged;
    int tfSmoothingDivisions = 0;
    std::function<void(int)> onTfSmoothingDivisionsChanged;

    double magnitudeAxisMin = -20.0;
    double magnitudeAxisMax = 20.0;
    double axisLowerLimitDb = chart_layout::kMagnitudeAxisLow;
    double axisUpperLimitDb = chart_layout::kMagnitudeAxisHigh;
    double axisMinSpanDb = chart_layout::kMinimumAxisSpan;
    std::function<void(double min, double max)> onMagnitudeAxisRangeChanged;
    std::function<void(double min, double max)> onMagnitudeAxisRangeChangeEnd;
    std::function<void(double spanDb)> onMagnitudeAxisPresetSelected;
    std::function<void()> onMagnitudeAxisAutoPressed;
    std::function<void()> onMagnitudeAxisResetPressed;

    double averagingTauSeconds = 0.5;
    std::function<void(double)> onAveragingTauSecondsChanged;
    double delayMeasurementVolume = 0.5;
    std::function<void(double)> onDelayMeasurementVolumeChanged;
    AppLocale locale = AppLocale::english();
    std::function<void(AppLocale)> onLocaleChanged;
    QColor magnitudeCurveColor = QColor::fromRgba(0xFFFF8C00);
    std::function<void(QColor)> onMagnitudeCurveColorChanged;
    QColor phaseCurveColor = QColor::fromRgba(0xFF00E5FF);
    std::function<void(QColor)> onPhaseCurveColorChanged;

    std::optional<QString> microphoneCalibrationFileName;
    int microphoneCalibrationPointCount = 0;
    std::function<QCoro::Task<void>()> onLoadOrReplaceMicrophoneCalibration;
    std::function<QCoro::Task<void>()> onRemoveMicrophoneCalibration;
    int interfaceSampleRate = 48000;
    std::function<void(int)> onInterfaceSampleRateChanged;
};

// The panel's copies of the values it shows, so a change is visible at once while the host stores
// it, and its busy guards. Emits changed() after every update while its panel lives.
class LandingSettingsPanelState : public QObject {
    Q_OBJECT
public:
    explicit LandingSettingsPanelState(const LandingSettingsPanelInputs& inputs, QObject* parent = nullptr);

    bool isPreparingProvider = true;
    bool isCalibrationBusy = false;
    bool isChannelRoutingLocked = true;
    bool isRoutingBusy = false;
    LandingAnalysisMode panelAnalysisMode;
    bool panelDelayWithEtc;
    bool panelShowCoherenceOverlay;
    bool panelShowInstantDelayOverlay;
    int panelTfSmoothingDivisions;
    double panelMagnitudeAxisMin;
    double panelMagnitudeAxisMax;
    double panelAveragingTauSeconds;
    double panelDelayMeasurementVolume;
    QColor panelMagnitudeCurveColor;
    QColor panelPhaseCurveColor;

    // A copy takes the host's new value only when the host's value changed.
    void follow(const LandingSettingsPanelInputs& previous, const LandingSettingsPanelInputs& next);
    // Runs the host's preparation, ignoring its failure, then clears isPreparingProvider.
    QCoro::Task<void> prepareProvider(std::function<QCoro::Task<void>()> prepare);
    // One calibration action at a time; a failure is passed on once the flag is cleared.
    QCoro::Task<void> runCalibrationAction(std::function<QCoro::Task<void>()> action);
    // Measurement on the side, reference on the other, on that input; one change at a time.
    QCoro::Task<void> setChannelRouting(ChannelSide measurement, QPointer<AudioDeviceProvider> devices,
                                        QString inputId);
    // Runs a change of the fields and emits changed().
    void update(const std::function<void()>& change);

signals:
    void changed();
};

// The lab's measurement settings for the settings screen: one section card (or all six), each
// control showing the panel's copy and reporting changes to the host.
class LandingSettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSectionFade{200};

    LandingSettingsPanel(Scheduler& scheduler, LandingSettingsPanelInputs inputs, QWidget* parent = nullptr);
    ~LandingSettingsPanel() override;

    // The host's rebuild with new inputs.
    void setInputs(LandingSettingsPanelInputs inputs);
    const LandingSettingsPanelInputs& inputs() const { return inputs_; }
    LandingSettingsPanelState& state() const { return *state_; }
    // The input in use: the catalogue's selected input when listed, else the first; none without inputs.
    static std::optional<QString> resolveSelectedInputId(const AudioDeviceProvider& devices);
    // "48 kHz", "44,1 kHz", or the text for the operating system's format at 0.
    static QString interfaceRateLabel(int rateHz);
    static const QList<int>& interfaceRates();

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void scheduleRedraw();
    void rebuild();
    QString structureKey() const;
    void buildCards(QWidget* content);
    QWidget* buildSectionCard(LandingSettingsPanelSection section);
    QWidget* buildLanguageSection();
    QWidget* buildStabilitySection();
    QWidget* buildVisualizationSection();
    QWidget* buildAnalysisSection();
    QWidget* buildChannelsSection();
    QWidget* buildInputsSection();
    QWidget* buildInterfaceFormatCard();
    QWidget* buildCalibrationCard();
    QWidget* buildChannelBox(const QString& key, bool enabled, const QString& info, const QString& label,
                             std::function<void(ChannelSide)> onSide, ChannelSide current);
    void startSectionFade();

    Scheduler& scheduler_;
    LandingSettingsPanelInputs inputs_;
    LandingSettingsPanelState* state_;
    QVBoxLayout* layout_;
    QWidget* loading_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QString builtKey_;
    QList<std::function<void()>> syncs_;
    QList<std::function<bool()>> dragging_;
    bool redrawPending_ = false;
    FrameAnimation* fade_;
    QWidget* fadeCover_ = nullptr;
};

// The information dialog: the title (the default one when empty), the message and "OK".
void showInfoDialog(QWidget* context, const QString& message, const QString& title = {});
// An 18 px information icon that opens the dialog.
QToolButton* buildInfoButton(QWidget* context, const QString& message, const QString& title = {},
                             const QString& key = {});

}  // namespace quorvalen
