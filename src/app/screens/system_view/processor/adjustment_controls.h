#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/models/write_outcome.h"
#include "screens/system_view/model/system_view_model.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace quorvalen {

class DeviceControlController;
class FrameAnimation;
class ModalDialog;
class OnItsWaySign;
class ParamSlider;

using PerOutputWrite = std::function<QCoro::Task<WriteOutcome>(int output)>;

// "Off", or the short family name and the steepness: "LR 24", "BW 6", "EX 48".
QString shortSlopeName(const Slope& slope);
// The decimal logarithm of hz within 20 to 20000.
double logOf(double hz);

// What one control of the way panel acts on and shows.
struct SettingControlInputs {
    std::shared_ptr<DeviceControlController> controller;
    SystemSetting setting = SystemSetting::gain;
    QList<int> outputs;
    // The first output's values.
    ChannelState first;
    QString label;
    std::optional<QString> caption;
    std::function<void(PerOutputWrite)> write;
    SettingState state = SettingState::confirmed;
};

// One selectable slope; the high-pass "Off" needs a hold of 800 ms or its question.
class SlopePiece : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHold{800};
    static constexpr Millis kLetGo{600};

    SlopePiece(Scheduler& scheduler, Slope slope, bool held, std::function<void()> onChosen, QWidget* parent = nullptr);
    ~SlopePiece() override;
    void set(double width, bool selected, bool onItsWay);
    const Slope& slope() const { return slope_; }
    bool isSelected() const { return selected_; }
    double holdValue() const;
    // The question asked in place of the hold.
    void confirmByQuestion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startHolding();
    void letGo();

    Scheduler& scheduler_;
    Slope slope_;
    bool held_;
    std::function<void()> onChosen_;
    bool selected_ = false;
    bool onItsWay_ = false;
    std::unique_ptr<FrameAnimation> hold_;
    TimerHandle letGoTimer_;
    QPointer<ModalDialog> question_;
    QWidget* ring_ = nullptr;
};

// The control of one setting (gain, a cut or the delay) for one or all outputs of a way: a slider
// that previews while dragged and writes on a commit; a cut adds its slope pieces, the delay its length.
class SettingControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGainMin = -33;
    static constexpr double kGainMax = 9;
    static constexpr double kDelayMax = 835.0 / 48.0;

    SettingControl(Scheduler& scheduler, SettingControlInputs inputs, QWidget* parent = nullptr);
    ~SettingControl() override;
    void setInputs(SettingControlInputs inputs);
    ParamSlider* slider() const { return slider_; }
    QList<SlopePiece*> pieces() const { return pieces_; }
    // The path length line of a delay control.
    QString distanceText() const;

    void writeGain(double db);
    void writeDelay(double ms);
    void writeFrequency(double hz);
    void writeSlope(const Slope& slope);

private:
    void refresh();
    bool isCut() const;

    Scheduler& scheduler_;
    SettingControlInputs inputs_;
    ParamSlider* slider_;
    QWidget* sliderFade_;
    QWidget* pieceBox_ = nullptr;
    QList<SlopePiece*> pieces_;
    QLabel* distance_ = nullptr;
    QPointer<OnItsWaySign> sign_;
};

}  // namespace quorvalen
