#include "widgets/frame_animation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/motion/motion_settings.h"
#include "widgets/kept_backdrop.h"

namespace quorvalen {

namespace {

// One repeating timer per scheduler at the ambient tick while any animation rides it; an animation of n ticks
// steps on every n-th tick of the clock, so animations of the same interval step together.
class AmbientClock {
public:
    struct Rider {
        std::shared_ptr<detail::TimerState> state;
        long ticks;
        std::function<void()> step;
    };

    static TimerHandle join(Scheduler& scheduler, Millis interval, std::function<void()> step) {
        auto state = std::make_shared<detail::TimerState>();
        AmbientClock& clock = of(scheduler);
        // A clock left without riders (or by a scheduler that ended at the same address) starts again.
        if (!clock.prune()) clock.timer_.cancel();
        clock.riders_.push_back({state, long(interval / FrameAnimation::kAmbientTick), std::move(step)});
        if (!clock.timer_.active())
            clock.timer_ = scheduler.repeating(FrameAnimation::kAmbientTick, [&scheduler] { of(scheduler).tick(); });
        return TimerHandle(state);
    }

private:
    static AmbientClock& of(Scheduler& scheduler) {
        static std::map<const Scheduler*, AmbientClock> clocks;
        return clocks[&scheduler];
    }

    // Drops the riders that stopped; false when none is left.
    bool prune() {
        std::erase_if(riders_, [](const Rider& r) { return !r.state->active; });
        return !riders_.empty();
    }

    void tick() {
        ++count_;
        if (!prune()) {
            timer_.cancel();
            return;
        }
        // The frames of this tick are painted in one pass once every rider has stepped.
        KeptBackdrop::FrameBatch batch;
        const std::vector<Rider> due = riders_;
        for (const Rider& r : due)
            if (r.state->active && count_ % r.ticks == 0) r.step();
    }

    std::vector<Rider> riders_;
    TimerHandle timer_;
    long count_ = 0;
};

}  // namespace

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
    runTicker();
}

void FrameAnimation::runTicker() {
    ticker_.cancel();
    ticker_ = ridesAmbientClock() ? AmbientClock::join(scheduler_, frame_, [this] { step(); })
                                  : scheduler_.repeating(frame_, [this] { step(); });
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
    runTicker();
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
