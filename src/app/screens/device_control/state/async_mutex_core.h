#pragma once

#include <QString>
#include <coroutine>
#include <deque>
#include <functional>

namespace quorvalen {

// The queue of an AsyncMutex: first in first out, the lock passed straight to the oldest waiter.
class AsyncMutexCore {
public:
    explicit AsyncMutexCore(std::function<void()> publish) : publish_(std::move(publish)) {}
    AsyncMutexCore(const AsyncMutexCore&) = delete;
    AsyncMutexCore& operator=(const AsyncMutexCore&) = delete;

    static const QString kNestedAcquisition;

    bool held() const { return held_; }
    int waiting() const { return static_cast<int>(waiters_.size()); }

    // co_await turn(): resumes once the caller holds the lock.
    struct Turn {
        AsyncMutexCore& core;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    Turn turn() { return Turn{*this}; }
    // Hands the lock to the oldest waiter (it stays held) or frees it.
    void release();

private:
    std::function<void()> publish_;
    std::deque<std::coroutine_handle<>> waiters_;
    bool held_ = false;
};

}  // namespace quorvalen
