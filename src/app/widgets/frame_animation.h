#pragma once

#include <QObject>

#include "core/time/scheduler.h"

namespace quorvalen {

// A value between 0 and 1 driven on the scheduler's clock, one tick per frame. Either repeats
// (0 to 1, then again from 0) or moves towards a target at the rate of one full span per period.
class FrameAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kFrame{16};
    // Slow ambient motions tick on one clock per scheduler: an animation whose frame interval is a multiple of this
    // tick rides it, so the frames of several such motions land in one pass of the event loop and are painted
    // together (one `KeptBackdrop` pass) instead of each on its own wake-up.
    static constexpr Millis kAmbientTick{50};

    FrameAnimation(Scheduler& scheduler, Millis period, QObject* parent = nullptr);
    ~FrameAnimation() override;

    double value() const { return value_; }
    bool isRunning() const { return ticker_.active(); }
    Millis period() const { return period_; }
    // The time between ticks (kFrame unless set); a slow ambient motion needs fewer frames.
    Millis frameInterval() const { return frame_; }
    bool ridesAmbientClock() const { return frame_ >= kAmbientTick && frame_ % kAmbientTick == Millis(0); }
    void setFrameInterval(Millis interval);

    // Starts repeating from the current value unless it already runs.
    void repeat();
    // Moves to target (0..1) from the current value.
    void animateTo(double target);
    // Stops and, when given, holds at value.
    void stop();
    void setValue(double value);

signals:
    void ticked();

private:
    enum class Mode { repeating, towards };
    void start(Mode mode);
    void runTicker();
    void step();

    Scheduler& scheduler_;
    Millis period_;
    Millis frame_ = kFrame;
    Mode mode_ = Mode::repeating;
    double value_ = 0.0;
    double startValue_ = 0.0;
    double target_ = 1.0;
    Millis startedAt_{0};
    TimerHandle ticker_;
};

// Runs the animation from 0 to 1, or sets it to 1 at once when animate is false or motion is reduced.
void playFromStart(FrameAnimation& animation, bool animate = true);
// Moves the animation to target, or stops it there at once when animate is false or motion is reduced.
void moveOrJumpTo(FrameAnimation& animation, double target, bool animate = true);

// Curves over 0..1.
double easeOut(double t);
double easeOutCubic(double t);

}  // namespace quorvalen
