#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "models/audio_device.h"
#include "utils/analysis_config.h"
#include "widgets/modal_dialog.h"

class QScrollArea;

namespace quorvalen {

// The values the tuning dialog opens with; it keeps its own copy while open.
struct RealtimeTuningValues {
    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    QList<AudioDevice> inputDevices;
    std::optional<QString> selectedInputDeviceId;
    int smoothingDivisions = 0;
    double averagingTauSeconds = 0.5;
    double generatorVolume = 0.5;
    bool showInstantDelayOverlay = true;
    bool hideMagnitudeLowCoherence = false;
    double magnitudeCoherenceThreshold = 0.2;
    bool showCoherenceOverlay = false;
    QColor magnitudeCurveColor;
    QColor phaseCurveColor;
};

// One lab action per control.
struct RealtimeTuningActions {
    std::function<void(LandingAnalysisMode)> onAnalysisModeChanged;
    std::function<void(QString)> onInputDeviceChanged;
    std::function<void(int)> onSmoothingChanged;
    std::function<void(double)> onAveragingChanged;
    std::function<void(double)> onGeneratorVolumeChanged;
    std::function<void(bool)> onInstantDelayOverlayChanged;
    std::function<void(bool, double)> onMagnitudeCoherenceChanged;
    std::function<void(bool)> onCoherenceOverlayChanged;
    std::function<void(QColor)> onMagnitudeCurveColorChanged;
    std::function<void(QColor)> onPhaseCurveColorChanged;
};

// The lab's quick settings in one scrolling card over the brand picture; every change applies at
// once through its action. OK or a tap on the barrier closes it.
class RealtimeTuningDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kInsetX = 24;
    static constexpr int kInsetY = 12;

    RealtimeTuningDialog(RealtimeTuningValues values, RealtimeTuningActions actions, QWidget* parent = nullptr);

    const RealtimeTuningValues& values() const { return values_; }
    // The device shown as selected: none without devices, the given id when listed, else the first.
    static std::optional<QString> shownInputDevice(const QList<AudioDevice>& devices, const std::optional<QString>& id);
    // Opacity of the brand picture: 0.5 in the dark theme, 1 in the light one.
    double backgroundOpacity() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    RealtimeTuningValues values_;
    RealtimeTuningActions actions_;
    QWidget* background_;
    QWidget* overlay_;
    QScrollArea* scroll_;
};

// Shows the dialog and completes when it closes.
QCoro::Task<void> showLandingRealtimeTuningDialog(QWidget* context, RealtimeTuningValues values,
                                                  RealtimeTuningActions actions);

}  // namespace quorvalen
