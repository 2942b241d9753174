/*
 * Makes an async part's teardown run once and shares its completion.
 */
#include "screens/kivo_dj/state/kivo_host_part.h"

#include <exception>

namespace quorvalen {

namespace {
QCoro::Task<void> runInto(QCoro::Task<void> task, SharedCompletion<void> completion) {
    try {
        co_await std::move(task);
        completion.complete();
    } catch (...) {
        completion.fail(std::current_exception());
    }
}
}  // namespace

QFuture<void> KivoAsyncHostPart::close() {
    if (!closing_) {
        // Set before closeOnce() starts, so a close() made from within it joins this one.
        closing_.emplace();
        auto running = runInto(closeOnce(), *closing_);
        (void)running;
    }
    return closing_->future();
}

}  // namespace quorvalen
