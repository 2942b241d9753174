/*
 * Races a task against a timer through one shared outcome: whichever settles it first decides, and
 * the other's attempt has no effect.
 */
#include "core/async/time_limit.h"

#include <QCoro/QCoroFuture>
#include <QDebug>

#include "core/async/detach.h"
#include "core/async/shared_completion.h"

namespace quorvalen {

namespace {

QCoro::Task<void> completeWith(QCoro::Task<void> task, SharedCompletion<bool> outcome, std::string tag) {
    try {
        co_await std::move(task);
        outcome.complete(true);
    } catch (const std::exception& error) {
        // A finished outcome here means the timer won; fail() is then ignored, so this log line is
        // what remains of the error.
        if (outcome.isFinished()) qWarning().noquote() << QString::fromStdString(tag) + ": late failure:" << error.what();
        outcome.fail(std::current_exception());
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

}  // namespace

QCoro::Task<bool> withinTimeLimit(Scheduler& scheduler, QCoro::Task<void> task, Millis limit, std::string tag) {
    SharedCompletion<bool> outcome;
    TimerHandle timer = scheduler.singleShot(limit, [outcome]() mutable { outcome.complete(false); });
    // Detached, so the task runs on after the caller has been told false.
    detach(completeWith(std::move(task), outcome, tag), tag);
    try {
        const bool inTime = co_await outcome.future();
        timer.cancel();
        co_return inTime;
    } catch (...) {
        timer.cancel();
        throw;
    }
}

}  // namespace quorvalen
