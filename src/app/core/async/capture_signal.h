#pragma once

#include "core/async/capture_cancelled.h"
#include "core/async/shared_completion.h"

#include <QFuture>

namespace quorvalen {

// One-shot cancellation signal handed to long steps; they check it after each wait.
class CaptureSignal {
public:
    virtual ~CaptureSignal() = default;
    virtual bool isCancelled() const = 0;
    void throwIfCancelled() const {
        if (isCancelled()) throw CaptureCancelled();
    }
    // Finishes when the signal fires; lets a waiting step wake on cancellation.
    virtual QFuture<void> cancelled() const = 0;
};

// The only CaptureSignal: starts open, cancel() fires it once.
class MutableSignal final : public CaptureSignal {
public:
    bool isCancelled() const override { return completion_.isFinished(); }
    void cancel() { completion_.complete(); }
    QFuture<void> cancelled() const override { return completion_.future(); }

private:
    SharedCompletion<void> completion_;
};

// One cancellable capture step.
class CaptureOperation {
public:
    const MutableSignal& signal() const { return signal_; }
    MutableSignal& signal() { return signal_; }
    void cancel() { signal_.cancel(); }

private:
    MutableSignal signal_;
};

}  // namespace quorvalen
