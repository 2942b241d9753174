/*
 * Queues coroutines by having each call await the completion its predecessor left in tail_.
 */
#include "core/async/operation_chain.h"

#include <exception>
#include <utility>

namespace quorvalen {

QCoro::Task<void> OperationChain::run(std::function<QCoro::Task<void>()> operation, std::function<bool()> skip) {
    SharedCompletion<void> link;
    // Swapped before the first suspension, so calls made meanwhile line up behind this one.
    const SharedCompletion<void> previous = std::exchange(tail_, link);
    if (!previous.isFinished()) {
        try {
            co_await previous.future();
        } catch (...) {
        }
    }
    if (skip && skip()) {
        link.complete();
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // Completed before the rethrow, or a failed operation would block its successors.
    link.complete();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvalen
