#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

struct HoldToRepeatTiming {
    Millis initialDelay{300};
    Millis repeatInterval{120};
    Millis twoStepsAfter{1200};
    Millis threeStepsAfter{2500};
    // For callers that want no speed-up.
    static HoldToRepeatTiming withoutSpeedUp() {
        return {Millis(300), Millis(120), Millis(86'400'000), Millis(86'400'000)};
    }
};

// Turns the caller's button into a stepper that repeats while held: a tap is one step (from the
// button's own press), a hold steps first after initialDelay and then every repeatInterval, two
// steps per tick from twoStepsAfter and three from threeStepsAfter; the release that ends a hold
// adds none.
class HoldToRepeatButton : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(std::function<void()> onPressed)>;

    using Timing = HoldToRepeatTiming;

    HoldToRepeatButton(Scheduler& scheduler, std::function<void()> onStep, const Builder& builder, Timing timing = {},
                       QWidget* parent = nullptr);
    ~HoldToRepeatButton() override;

    QWidget* button() const { return button_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPointerDown();
    void onPointerUp();
    void onPointerCancel();
    void startHoldRepeat();
    void fireHoldTick();
    int stepsForHoldDuration(Millis held) const;
    void onPressed();
    void cancelHoldTimers();

    Scheduler& scheduler_;
    std::function<void()> onStep_;
    Timing timing_;
    QWidget* button_ = nullptr;
    TimerHandle holdTimer_;
    TimerHandle repeatTimer_;
    std::optional<Millis> pressStartedAt_;
    bool pointerDown_ = false;
    bool holdFired_ = false;
    bool suppressNextPress_ = false;
};

}  // namespace quorvalen
