#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "core/time/scheduler.h"

namespace quorvalen::testing {

// Scheduler on virtual time: nothing runs until the test advances the clock, then due timers run
// in time order (Qt events are processed between them, so queued signals and resumed tasks go on).
class VirtualScheduler : public Scheduler {
public:
    Millis now() const override { return now_; }
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    TimerHandle repeating(Millis interval, std::function<void()> callback) override;

    // Moves time forward by delta, running every timer due on the way. While it runs, a window paints once; what
    // it asked to repaint after that paints when the advance ends.
    void advance(Millis delta);
    // Runs whatever is due now and pending Qt events.
    void runDue() { advance(Millis(0)); }
    // Moves to the next timer and runs it; false when none is scheduled.
    bool runNext();
    std::size_t pendingTimers() const;
    // When the next timer is due; none when nothing is scheduled.
    std::optional<Millis> nextDue() const;

private:
    struct Entry {
        std::shared_ptr<detail::TimerState> state;
        std::function<void()> callback;
        Millis interval{0};  // 0 for single-shot
    };
    void schedule(Millis at, Entry entry);

    class FramePacer;
    Millis now_{0};
    FramePacer* pacer_ = nullptr;
    std::uint64_t sequence_ = 0;
    std::map<std::pair<Millis, std::uint64_t>, Entry> queue_;
};

// For tests over real audio: moves the virtual clock on by the real time passed (at most 50 ms a step,
// so timers keep their order on a slow machine) and processes events and deferred deletes, as the
// running event loop does, until done() or timeoutMs of real time have passed. Returns done().
bool runInStepWithRealTime(VirtualScheduler& scheduler, const std::function<bool()>& done, int timeoutMs);

}  // namespace quorvalen::testing
