#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/input_equalizer/gain_label.h"

class QBoxLayout;
class QLabel;
class QToolButton;

namespace quorvalen {

class DeviceControlController;
class InputEqualizerLayout;
class SquareButton;
class StepButton;
class Turning;

// What the band controls show and do, given by the view at each rebuild.
struct ControlsInputs {
    bool wide = true;
    const DeviceControlController* controller = nullptr;
    int bandCount = 0;
    std::vector<int> gains;
    int band = 0;
    std::optional<int> openingGain;
    QString bandText;
    GainLabel gainLabel{QStringLiteral("en")};
    // Not closed, gains known, no finding held and not zeroing.
    bool bandEditable = false;
    bool findingHeld = false;
    std::function<void(int band)> onChoose;
    std::function<void(int tenths)> onSet;
};

// The chosen band's value: a sign slot (on its way, or not confirmed with a retry), the number and the
// unit with the asked value struck through.
class EqualizerValue : public QWidget {
    Q_OBJECT
public:
    EqualizerValue(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInputs(const ControlsInputs& in);

private:
    Turning* onTheWay_;
    QToolButton* retry_;
    QLabel* number_;
    QLabel* unit_;
    QLabel* asked_;
    std::function<void()> onRetry_;
};

// Previous and next band, the band's frequency, lower and raise, the value, zero the band and back to
// the gain at opening; one row when wide, two rows otherwise.
class InputEqualizerControls : public QWidget {
    Q_OBJECT
public:
    InputEqualizerControls(Scheduler& scheduler, QWidget* parent = nullptr);
    // The parts are placed by the first inputs; unplaced ones go with the controls.
    ~InputEqualizerControls() override;
    void setInputs(ControlsInputs in);

private:
    void arrange(bool wide);

    ControlsInputs in_;
    SquareButton* previous_;
    QLabel* band_;
    SquareButton* next_;
    StepButton* minus_;
    EqualizerValue* value_;
    StepButton* plus_;
    SquareButton* zero_;
    SquareButton* undo_;
    QBoxLayout* rows_;
    std::optional<bool> wide_;
};

}  // namespace quorvalen
