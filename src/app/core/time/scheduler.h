#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace quorvalen {

using Millis = std::chrono::milliseconds;

namespace detail {
struct TimerState {
    bool active = true;
};
}  // namespace detail

// Handle of a scheduled timer. Copies share the timer; cancel() stops it for all.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    void cancel() {
        if (state_) state_->active = false;
    }
    bool active() const { return state_ && state_->active; }

private:
    std::shared_ptr<detail::TimerState> state_;
};

// Every wait, time-out, periodic loop and "now" of the application goes through this.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Monotonic time since the scheduler started.
    virtual Millis now() const = 0;
    virtual TimerHandle singleShot(Millis delay, std::function<void()> callback) = 0;
    virtual TimerHandle repeating(Millis interval, std::function<void()> callback) = 0;

    // Awaitable pause: co_await scheduler.sleep(Millis(300));
    auto sleep(Millis delay) {
        struct Awaiter {
            Scheduler& scheduler;
            Millis delay;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) {
                scheduler.singleShot(delay, [handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, delay};
    }
};

}  // namespace quorvalen
