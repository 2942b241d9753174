/*
 * Carries a number to its latest target: each tick of a 0 to 1 clock goes through the curve and is
 * mapped onto the span from the value shown at the last retarget to the target.
 */
#include "screens/sound_profile/widgets/animated_value.h"

#include "core/motion/motion_settings.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

AnimatedValue::AnimatedValue(Scheduler& scheduler, Millis duration, Curve curve, QObject* parent)
    : QObject(parent), clock_(new FrameAnimation(scheduler, duration, this)), curve_(curve) {
    clock_->setValue(1);
    connect(clock_, &FrameAnimation::ticked, this, &AnimatedValue::step);
}

void AnimatedValue::setTarget(double target) {
    if (target_ == target) return;
    const bool first = !target_;
    target_ = target;
    // Starts from the value on show, so a retarget in mid-run does not jump.
    from_ = shown_;
    if (first || !MotionSettings::animationsEnabled() || clock_->period().count() <= 0) {
        clock_->setValue(1);
        return;
    }
    clock_->setValue(0);
    clock_->animateTo(1);
}

void AnimatedValue::step() {
    if (!target_) return;
    const double t = clock_->value();
    // From 10 to 30 with a curve value of 0.25 this gives 15; at the end the target is taken
    // exactly.
    const double next = t >= 1 ? *target_ : from_ + (*target_ - from_) * curve_(t);
    if (next == shown_) return;
    shown_ = next;
    emit changed(shown_);
}

}  // namespace quorvalen
