/*
 * Drives the shown theme towards a target in timed steps, each of which blends, books the next
 * step while time remains and announces the change.
 */
#include "theme/theme_animator.h"

#include "core/motion/motion_settings.h"

namespace quorvalen {

ThemeAnimator::ThemeAnimator(Scheduler& scheduler, AppThemeData initial)
    : scheduler_(scheduler), current_(initial), from_(initial), to_(std::move(initial)) {}

ThemeAnimator::~ThemeAnimator() { ticker_.cancel(); }

void ThemeAnimator::animateTo(const AppThemeData& target) {
    ticker_.cancel();
    to_ = target;
    if (!MotionSettings::animationsEnabled()) {
        current_ = to_;
        emit themeChanged();
        return;
    }
    // Starting from the displayed colours, not the old target, keeps a change made midway from
    // jumping.
    from_ = current_;
    start_ = scheduler_.now();
    scheduleStep();
}

void ThemeAnimator::scheduleStep() {
    // The last wait is cut short: 192 ms in, 8 ms remain instead of a full 16.
    const Millis remaining = start_ + kDuration - scheduler_.now();
    ticker_ = scheduler_.singleShot(std::min(kFrame, remaining), [this] { step(); });
}

void ThemeAnimator::step() {
    const double t = std::min(1.0, double((scheduler_.now() - start_).count()) / double(kDuration.count()));
    if (t >= 1.0) {
        current_ = to_;
    } else {
        current_ = AppThemeData::lerp(from_, to_, t);
        scheduleStep();
    }
    emit themeChanged();
}

}  // namespace quorvalen
