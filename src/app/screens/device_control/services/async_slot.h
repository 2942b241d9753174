#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/time/scheduler.h"

namespace quorvalen {

using Nothing = std::monostate;

// A completion slot filled once, with a value or an error, and awaited by any number of coroutines.
// Waiters resume synchronously inside complete() or fail(), so the completing code must have finished
// its own state changes before it fills the slot. Copies share the slot.
template <typename T>
class AsyncSlot {
public:
    AsyncSlot() : state_(std::make_shared<State>()) {}

    bool isDone() const { return state_->done; }
    bool sameAs(const AsyncSlot& other) const { return state_ == other.state_; }

    bool complete(T value) {
        if (state_->done) return false;
        state_->value = std::move(value);
        finish();
        return true;
    }
    bool fail(std::exception_ptr error) {
        if (state_->done) return false;
        state_->error = std::move(error);
        finish();
        return true;
    }
    template <typename E>
    bool failWith(E error) {
        return fail(std::make_exception_ptr(std::move(error)));
    }

    // Runs the callback when the slot is filled, at once when it is filled already.
    void onDone(std::function<void()> callback) const {
        if (state_->done)
            callback();
        else
            state_->callbacks.push_back(std::move(callback));
    }

    // The value, or the stored error thrown.
    T result() const {
        if (state_->error) std::rethrow_exception(state_->error);
        return *state_->value;
    }
    std::exception_ptr error() const { return state_->error; }

    // Awaits the slot without throwing its error; read error() afterwards.
    auto settled() const {
        struct Awaiter {
            AsyncSlot slot;
            bool await_ready() const noexcept { return slot.isDone(); }
            void await_suspend(std::coroutine_handle<> handle) const {
                slot.onDone([handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

    auto operator co_await() const {
        struct Awaiter {
            AsyncSlot slot;
            bool await_ready() const noexcept { return slot.isDone(); }
            void await_suspend(std::coroutine_handle<> handle) const {
                slot.onDone([handle] { handle.resume(); });
            }
            T await_resume() const { return slot.result(); }
        };
        return Awaiter{*this};
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> callbacks;
    };
    void finish() {
        state_->done = true;
        auto callbacks = std::exchange(state_->callbacks, {});
        for (auto& callback : callbacks) callback();
    }

    std::shared_ptr<State> state_;
};

// A slot filled with Nothing after a delay; cancel the handle to stop the timer.
struct Deadline {
    AsyncSlot<Nothing> reached;
    TimerHandle timer;

    Deadline(Scheduler& scheduler, Millis delay) {
        AsyncSlot<Nothing> slot = reached;
        timer = scheduler.singleShot(delay, [slot]() mutable { slot.complete(Nothing{}); });
    }
    ~Deadline() { timer.cancel(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// Waits for `value` unless `stop` is filled first; none when it was. The value's error is thrown.
template <typename T>
QCoro::Task<std::optional<T>> firstOf(AsyncSlot<T> value, AsyncSlot<Nothing> stop) {
    AsyncSlot<bool> race;
    value.onDone([race]() mutable { race.complete(true); });
    stop.onDone([race]() mutable { race.complete(false); });
    const bool valueCame = co_await race;
    if (!valueCame) co_return std::nullopt;
    co_return value.result();
}

// Waits for `value` for at most `limit`.
template <typename T>
QCoro::Task<std::optional<T>> waitAtMost(AsyncSlot<T> value, Scheduler& scheduler, Millis limit) {
    Deadline deadline(scheduler, limit);
    auto race = firstOf(value, deadline.reached);
    std::optional<T> result = co_await std::move(race);
    co_return result;
}

// Runs a task into a slot, so that it can be raced against a deadline or awaited by several callers.
template <typename T>
AsyncSlot<T> slotOf(QCoro::Task<T> task) {
    AsyncSlot<T> slot;
    [](QCoro::Task<T> task, AsyncSlot<T> slot) -> QCoro::Task<void> {
        try {
            slot.complete(co_await std::move(task));
        } catch (...) {
            slot.fail(std::current_exception());
        }
    }(std::move(task), slot);
    return slot;
}

inline AsyncSlot<Nothing> slotOf(QCoro::Task<void> task) {
    AsyncSlot<Nothing> slot;
    [](QCoro::Task<void> task, AsyncSlot<Nothing> slot) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
            slot.complete(Nothing{});
        } catch (...) {
            slot.fail(std::current_exception());
        }
    }(std::move(task), slot);
    return slot;
}

}  // namespace quorvalen
