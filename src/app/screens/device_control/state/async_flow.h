#pragma once

#include <memory>
#include <vector>

namespace quorvalen {

class AsyncMutexCore;

// One holding of a lock; active while the holder's body runs.
struct AsyncHold {
    const AsyncMutexCore* lock = nullptr;
    bool active = true;
};

// The holds of one asynchronous flow. A lock's body receives the caller's flow plus its own hold and
// passes it on to whatever it runs, so that a nested acquisition and a retarget see who holds what.
class AsyncFlow {
public:
    AsyncFlow() = default;

    bool holdsActive(const AsyncMutexCore* lock) const {
        for (const auto& hold : holds_)
            if (hold->lock == lock && hold->active) return true;
        return false;
    }
    AsyncFlow with(std::shared_ptr<AsyncHold> hold) const {
        AsyncFlow next = *this;
        next.holds_.push_back(std::move(hold));
        return next;
    }

private:
    std::vector<std::shared_ptr<AsyncHold>> holds_;
};

}  // namespace quorvalen
