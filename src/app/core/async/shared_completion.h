/*
 * Wraps a shared QPromise, so copies of a completion refer to one result: a callback can hold a
 * copy and finish it while others await the future. The first complete() or fail() decides the
 * outcome and later calls are ignored.
 */
#pragma once

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>

namespace quorvalen {

// One result that several callers await; each co_awaits future().
template <typename T>
class SharedCompletion {
public:
    SharedCompletion() : promise_(std::make_shared<QPromise<T>>()) { promise_->start(); }

    QFuture<T> future() const { return promise_->future(); }
    bool isFinished() const { return promise_->future().isFinished(); }

    void complete(T value) {
        if (isFinished()) return;
        promise_->addResult(std::move(value));
        promise_->finish();
    }
    void fail(std::exception_ptr error) {
        if (isFinished()) return;
        promise_->setException(error);
        promise_->finish();
    }

private:
    // If the last copy goes away unfinished, QPromise cancels and finishes the future.
    std::shared_ptr<QPromise<T>> promise_;
};

// With no value to store, complete() takes no argument and just finishes the promise.
template <>
class SharedCompletion<void> {
public:
    SharedCompletion() : promise_(std::make_shared<QPromise<void>>()) { promise_->start(); }
    QFuture<void> future() const { return promise_->future(); }
    bool isFinished() const { return promise_->future().isFinished(); }
    void complete() {
        if (!isFinished()) promise_->finish();
    }
    void fail(std::exception_ptr error) {
        if (isFinished()) return;
        promise_->setException(error);
        promise_->finish();
    }

private:
    std::shared_ptr<QPromise<void>> promise_;
};

}  // namespace quorvalen
