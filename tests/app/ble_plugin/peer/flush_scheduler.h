#pragma once

#include <map>
#include <utility>

#include "core/time/scheduler.h"

namespace quorvalen::testing {

// Virtual time that the peer moves on by itself: flush() runs every pending timer in time order,
// those scheduled meanwhile too, without processing any event (so no other bus message is handled
// in the middle of an answer).
class FlushScheduler : public Scheduler {
public:
    Millis now() const override { return now_; }
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override {
        auto state = std::make_shared<detail::TimerState>();
        queue_.emplace(std::make_pair(now_ + std::max(delay, Millis(0)), sequence_++),
                       std::make_pair(state, std::move(callback)));
        return TimerHandle(state);
    }
    // Not used by the simulated processor; a repeating timer would never let flush() end.
    TimerHandle repeating(Millis, std::function<void()>) override { return {}; }

    void flush() {
        while (!queue_.empty()) {
            auto it = queue_.begin();
            now_ = std::max(now_, it->first.first);
            auto [state, callback] = std::move(it->second);
            queue_.erase(it);
            if (!state->active) continue;
            state->active = false;
            callback();
        }
    }

private:
    Millis now_{0};
    unsigned long long sequence_ = 0;
    std::map<std::pair<Millis, unsigned long long>,
             std::pair<std::shared_ptr<detail::TimerState>, std::function<void()>>>
        queue_;
};

}  // namespace quorvalen::testing
