/*
 * Parks coroutines that find the lock taken: turn() takes a free lock at once or queues the
 * caller, and release() resumes the oldest one.
 */
#include "screens/device_control/state/async_mutex_core.h"

namespace quorvalen {

const QString AsyncMutexCore::kNestedAcquisition = QStringLiteral(
    "AsyncMutex já está com esta mesma execução: aquisição aninhada esperaria por si mesma. Rode a parte interna sem "
    "readquirir (numa transação) ou tire a chamada de dentro da seção crítica.");

bool AsyncMutexCore::Turn::await_ready() noexcept {
    if (core.held_) return false;
    core.held_ = true;
    return true;
}

void AsyncMutexCore::Turn::await_suspend(std::coroutine_handle<> handle) {
    core.waiters_.push_back(handle);
    core.publish_();
}

void AsyncMutexCore::release() {
    if (waiters_.empty()) {
        held_ = false;
        publish_();
        return;
    }
    // held_ stays true through the handover, so a newcomer queues behind it; popping before
    // publish_() keeps the waiting count right.
    const std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    publish_();
    next.resume();
}

}  // namespace quorvalen
