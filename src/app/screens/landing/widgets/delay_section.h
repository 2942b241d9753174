/*
 * Joins measuring, manual entry and reset in one widget, with callbacks going out and a single set
 * of inputs coming in.
 */
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

class DelayManualCard;
class DelayMeasureButton;

// The delay sidebar's content: the manual delay card holding the measure button.
class DelaySection : public QWidget {
    Q_OBJECT
public:
    // Any of these may be empty; the button and the card test them before calling.
    struct Actions {
        std::function<void()> onMeasure;
        std::function<void(double)> onApplyManualDelayMs;
        std::function<void()> onResetDelay;
    };
    struct Inputs {
        bool isMeasuring = false;
        std::optional<double> appliedDelaySeconds;
        bool compact = false;
        double scale = 1.0;
    };

    DelaySection(Scheduler& scheduler, Actions actions, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    DelayManualCard* card() const { return card_; }
    DelayMeasureButton* measureButton() const { return measure_; }

private:
    Inputs inputs_;
    // Must stay declared before card_: members are initialized in this order, and the card's
    // constructor receives this pointer.
    DelayMeasureButton* measure_;
    DelayManualCard* card_;
};

}  // namespace quorvalen
