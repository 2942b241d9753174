/*
 * Steps a value by tap or by hold, using two sources of events. The filter sees the button's mouse
 * events before the button does and runs the hold timers; the button's own press callback delivers
 * the single step of a tap. Because the release reaches the filter first, a hold that has already
 * stepped can mark the press that follows it to be swallowed.
 */
#include "widgets/hold_to_repeat_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvalen {

HoldToRepeatButton::HoldToRepeatButton(Scheduler& scheduler, std::function<void()> onStep, const Builder& builder,
                                       Timing timing, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), onStep_(std::move(onStep)), timing_(timing) {
    setObjectName("hold_to_repeat_button");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button keeps this callback, so it holds a guarded pointer and does nothing once this
    // widget is gone.
    QPointer<HoldToRepeatButton> self(this);
    button_ = builder([self] {
        if (self) self->onPressed();
    });
    if (button_) {
        layout->addWidget(button_);
        button_->installEventFilter(this);
    }
}

HoldToRepeatButton::~HoldToRepeatButton() { cancelHoldTimers(); }

// Watches the raw pointer events of the button before the button itself handles them.
bool HoldToRepeatButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click, which must start a hold too.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) onPointerDown();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && pointerDown_) onPointerUp();
        break;
    case QEvent::TouchCancel:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        if (pointerDown_) onPointerCancel();
        break;
    case QEvent::EnabledChange:
        if (pointerDown_ && !button_->isEnabled()) onPointerCancel();
        break;
    default:
        break;
    }
    // Never consumes the event, or the button would not report taps.
    return false;
}

void HoldToRepeatButton::onPointerDown() {
    cancelHoldTimers();
    pointerDown_ = true;
    holdFired_ = false;
    suppressNextPress_ = false;
    pressStartedAt_ = scheduler_.now();
    holdTimer_ = scheduler_.singleShot(timing_.initialDelay, [this] { startHoldRepeat(); });
}

void HoldToRepeatButton::startHoldRepeat() {
    if (!pointerDown_) return;
    fireHoldTick();
    repeatTimer_ = scheduler_.repeating(timing_.repeatInterval, [this] { fireHoldTick(); });
}

void HoldToRepeatButton::fireHoldTick() {
    if (!pointerDown_ || !pressStartedAt_) return;
    holdFired_ = true;
    // With the default timing, ticks fall at 300, 420, 540 ms and so on: the one at 1140 gives one
    // step, 1260 gives two and 2580 gives three.
    const int steps = stepsForHoldDuration(scheduler_.now() - *pressStartedAt_);
    for (int i = 0; i < steps; ++i) onStep_();
}

int HoldToRepeatButton::stepsForHoldDuration(Millis held) const {
    if (held < timing_.twoStepsAfter) return 1;
    if (held < timing_.threeStepsAfter) return 2;
    return 3;
}

void HoldToRepeatButton::onPointerUp() {
    cancelHoldTimers();
    pointerDown_ = false;
    pressStartedAt_.reset();
    // A release outside the button brings no press to use this up, so onPointerDown clears it
    // before the next tap.
    if (holdFired_) suppressNextPress_ = true;
}

// Ends the hold without a release; one that still arrives finds pointerDown_ false and is ignored.
void HoldToRepeatButton::onPointerCancel() {
    cancelHoldTimers();
    pointerDown_ = false;
    pressStartedAt_.reset();
    suppressNextPress_ = false;
}

void HoldToRepeatButton::onPressed() {
    if (suppressNextPress_) {
        suppressNextPress_ = false;
        return;
    }
    onStep_();
}

void HoldToRepeatButton::cancelHoldTimers() {
    holdTimer_.cancel();
    holdTimer_ = {};
    repeatTimer_.cancel();
    repeatTimer_ = {};
}

}  // namespace quorvalen
