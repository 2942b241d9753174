#pragma once

#include "core/async/capture_signal.h"

namespace quorvalen {

// A copy of a signal that stays valid when the original goes away; it fires with the original, and
// when the original is destroyed unfired (nobody can cancel it any more, and nobody waits for it).
// Lets a coroutine take a signal by value.
class HeldCaptureSignal final : public CaptureSignal {
public:
    explicit HeldCaptureSignal(const CaptureSignal& original) : cancelled_(original.cancelled()) {}
    bool isCancelled() const override { return cancelled_.isFinished(); }
    QFuture<void> cancelled() const override { return cancelled_; }

private:
    QFuture<void> cancelled_;
};

}  // namespace quorvalen
