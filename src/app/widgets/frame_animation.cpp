#include "widgets/frame_animation.h"

#include <algorithm>
#include <cmath>

#include "core/motion/motion_settings.h"

namespace quorvalen {

FrameAnimation::FrameAnimation(Scheduler& scheduler, Millis period, QObject* parent)
    : QObject(parent), scheduler_(scheduler), period_(period) {}

FrameAnimation::~FrameAnimation() { ticker_.cancel(); }

void FrameAnimation::repeat() {
    if (isRunning() && mode_ == Mode::repeating) return;
    start(Mode::repeating);
}

void FrameAnimation::animateTo(double target) {
    target_ = std::clamp(target, 0.0, 1.0);
    if (value_ == target_) {
        ticker_.cancel();
        emit ticked();
        return;
    }
    start(Mode::towards);
}

void FrameAnimation::stop() { ticker_.cancel(); }

void FrameAnimation::setFrameInterval(Millis interval) {
    if (interval.count() <= 0 || interval == frame_) return;
    frame_ = interval;
    // A running animation keeps its start and goes on at the new pace.
    if (!isRunning()) return;
    ticker_.cancel();
    ticker_ = scheduler_.repeating(frame_, [this] { step(); });
}

void FrameAnimation::setValue(double value) {
    ticker_.cancel();
    value_ = std::clamp(value, 0.0, 1.0);
    emit ticked();
}

void FrameAnimation::start(Mode mode) {
    ticker_.cancel();
    mode_ = mode;
    startValue_ = value_;
    startedAt_ = scheduler_.now();
    ticker_ = scheduler_.repeating(frame_, [this] { step(); });
}

void FrameAnimation::step() {
    const double elapsed = double((scheduler_.now() - startedAt_).count()) / double(period_.count());
    if (mode_ == Mode::repeating) {
        value_ = std::fmod(startValue_ + elapsed, 1.0);
    } else {
        const double direction = target_ > startValue_ ? 1.0 : -1.0;
        value_ = startValue_ + direction * elapsed;
        if ((direction > 0 && value_ >= target_) || (direction < 0 && value_ <= target_)) {
            value_ = target_;
            ticker_.cancel();
        }
    }
    emit ticked();
}

void playFromStart(FrameAnimation& animation, bool animate) {
    if (!animate || !MotionSettings::animationsEnabled()) {
        animation.setValue(1);
        return;
    }
    animation.setValue(0);
    animation.animateTo(1);
}

void moveOrJumpTo(FrameAnimation& animation, double target, bool animate) {
    if (!animate || !MotionSettings::animationsEnabled()) {
        animation.stop();
        animation.setValue(target);
        return;
    }
    animation.animateTo(target);
}

double easeOut(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }

double easeOutCubic(double t) { return 1.0 - std::pow(1.0 - t, 3.0); }

}  // namespace quorvalen
