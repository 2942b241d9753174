#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

class QHBoxLayout;
class QLabel;

namespace quorvalen {

class NudgeButton;
class ThumbSlider;
class ValueChip;

// How the large value line looks.
struct ParamReadout {
    double valueFontSize = 32;
    double lineHeight = 44;
    // Shown in front of the value instead of the label.
    std::optional<QString> caption;
};

// What the owner gives a parameter slider at each rebuild.
struct ParamSliderInputs {
    QString label;
    double value = 0;
    double min = 0;
    double max = 1;
    // 0 makes the slider continuous.
    double step = 0;
    QString valueText;
    // Every movement of a drag (preview).
    std::function<void(double)> onChanged;
    // The end of a drag and each default nudge step (commit).
    std::function<void(double)> onChangeEnd;
    std::optional<QColor> accent;
    bool enabled = true;
    // Shown at the end of the value line, active whatever enabled says; the slider takes it as a child.
    QWidget* trailing = nullptr;
    QString unit;
    std::function<void(double)> onKeypadValue;
    std::optional<double> keypadValue;
    std::optional<double> keypadMin;
    std::optional<double> keypadMax;
    int decimals = 1;
    // Replaces the default nudge step.
    std::function<void(int direction)> onNudge;
    bool steadyRepeat = false;
    std::optional<ParamReadout> readout;
};

// The one control of a continuous processor parameter: a value line (label, value text with its
// keypad, trailing component) over "−", a thumb-only slider and "+". It keeps no value of its own
// beyond what the owner gives; the form of the value line and the repeat style are fixed when built.
class ParamSlider : public QWidget {
    Q_OBJECT
public:
    ParamSlider(Scheduler& scheduler, ParamSliderInputs inputs, QWidget* parent = nullptr);

    void setInputs(ParamSliderInputs inputs);
    const ParamSliderInputs& inputs() const { return inputs_; }

    // One step: the owner's onNudge, else a commit of value + direction × step within the range. The
    // value moves here at once, so the steps of one repeat build on each other.
    void nudge(int direction);
    // Opens the value keypad; a confirmed number goes to onKeypadValue.
    void openKeypad();

    ThumbSlider* slider() const { return slider_; }
    NudgeButton* minusButton() const { return minus_; }
    NudgeButton* plusButton() const { return plus_; }
    QString valueText() const { return inputs_.valueText; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();
    QColor accent() const;

    Scheduler& scheduler_;
    ParamSliderInputs inputs_;
    QWidget* line_;
    QLabel* caption_;
    ValueChip* chip_;
    QHBoxLayout* lineLayout_;
    QPointer<QWidget> trailing_;
    QWidget* trailingGap_;
    NudgeButton* minus_;
    ThumbSlider* slider_;
    NudgeButton* plus_;
};

}  // namespace quorvalen
