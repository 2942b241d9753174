#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "screens/device_control/models/protocol_errors.h"
#include "screens/device_control/state/async_flow.h"
#include "screens/device_control/state/async_mutex_core.h"
#include "screens/device_control/state/async_mutex_state.h"

namespace quorvalen {

// A first-in first-out lock for asynchronous work on the event loop that publishes who holds it,
// with what target, and how many wait. A body acquiring the same lock again fails at once.
template <typename T>
class AsyncMutex {
public:
    AsyncMutex() : core_([this] { publish(); }) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Runs body holding the lock. The body gets the caller's flow with this lock's hold added and must
    // hand it on to nested lock calls.
    template <typename R>
    QCoro::Task<R> run(std::function<QCoro::Task<R>(AsyncFlow)> body, std::optional<T> label = std::nullopt,
                       AsyncFlow flow = {}) {
        if (flow.holdsActive(&core_)) throw StateError(AsyncMutexCore::kNestedAcquisition);
        co_await core_.turn();
        currentTarget_ = std::move(label);
        publish();
        auto hold = std::make_shared<AsyncHold>(AsyncHold{&core_, true});
        std::exception_ptr failure;
        if constexpr (std::is_void_v<R>) {
            try {
                // The task is made before it is awaited: GCC 12 destroys argument temporaries
                // inside a co_await expression twice.
                auto task = body(flow.with(hold));
                co_await std::move(task);
            } catch (...) {
                failure = std::current_exception();
            }
            release(*hold);
            if (failure) std::rethrow_exception(failure);
        } else {
            std::optional<R> result;
            try {
                auto task = body(flow.with(hold));
                result.emplace(co_await std::move(task));
            } catch (...) {
                failure = std::current_exception();
            }
            release(*hold);
            if (failure) std::rethrow_exception(failure);
            co_return std::move(*result);
        }
    }

    // The same, for any callable taking the flow and returning a task.
    template <typename F>
    auto run(F body, std::optional<T> label = std::nullopt, AsyncFlow flow = {})
        -> QCoro::Task<typename std::invoke_result_t<F, AsyncFlow>::value_type> {
        using R = typename std::invoke_result_t<F, AsyncFlow>::value_type;
        return run<R>(std::function<QCoro::Task<R>(AsyncFlow)>(std::move(body)), std::move(label), std::move(flow));
    }

    // Changes the published target when the flow holds this lock; nothing otherwise.
    void retarget(T value, const AsyncFlow& flow) {
        if (!flow.holdsActive(&core_)) return;
        currentTarget_ = std::move(value);
        publish();
    }
    bool isCurrentOwner(const AsyncFlow& flow) const { return flow.holdsActive(&core_); }

    const AsyncMutexState<T>& state() const { return state_.value(); }
    // Emits changed() whenever the published state changes.
    AsyncMutexStateNotifier* stateNotifier() { return &state_; }
    void dispose() { state_.dispose(); }

private:
    void release(AsyncHold& hold) {
        hold.active = false;
        currentTarget_.reset();
        core_.release();
    }
    void publish() { state_.publish({core_.held(), currentTarget_, core_.waiting()}); }

    AsyncMutexStateSource<T> state_;
    std::optional<T> currentTarget_;
    AsyncMutexCore core_;
};

}  // namespace quorvalen
