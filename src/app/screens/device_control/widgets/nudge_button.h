#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"

class QAbstractButton;

namespace quorvalen {

class HoldToRepeatButton;

// The "−" or "+" tile beside a parameter slider: a tap is one step, a hold repeats (speeding up
// unless steady); inactive it is a plain tile without action.
class NudgeButton : public QWidget {
    Q_OBJECT
public:
    NudgeButton(Scheduler& scheduler, int direction, bool steadyRepeat, std::function<void()> onStep,
                QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const;
    void setAccent(const QColor& accent);
    int direction() const { return direction_; }
    // The tile that takes the presses.
    QAbstractButton* tile() const { return tile_; }

private:
    int direction_;
    HoldToRepeatButton* repeat_;
    QAbstractButton* tile_ = nullptr;
};

}  // namespace quorvalen
