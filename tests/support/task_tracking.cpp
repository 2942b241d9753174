/*
 * Runs a coroutine detached and leaves its outcome in a shared result the test can poll.
 */
#include "support/task_tracking.h"

#include "core/async/detach.h"

namespace quorvalen::testing {

namespace {
// Both parameters live in the coroutine frame, so the caller may drop its result early.
QCoro::Task<void> record(QCoro::Task<void> task, std::shared_ptr<TaskResult> result) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        result->error = e.what();
    }
    result->done = true;
}
}  // namespace

std::shared_ptr<TaskResult> track(QCoro::Task<void> task) {
    auto result = std::make_shared<TaskResult>();
    auto recording = record(std::move(task), result);
    detach(std::move(recording), "test");
    return result;
}

}  // namespace quorvalen::testing
