/*
 * Serialises the starts and stops of one microphone recording. A stop publishes a shared
 * completion that awaitStop() and a following start() wait on, so a new recording does not overlap
 * the old one's end.
 */
#include "screens/ai_alignment/services/meter_recording.h"

#include <exception>

#include "core/async/held_capture_signal.h"

namespace quorvalen {

QCoro::Task<SweepRecordingSession> MeterRecording::start(int sampleRate, HeldCaptureSignal signal) {
    // Keeps the object alive across the awaits, even if its last outside owner lets go.
    auto self = shared_from_this();
    if (stopping_) {
        try {
            co_await awaitStop();
        } catch (...) {
        }
    }
    signal.throwIfCancelled();
    co_await io_->configureSession();
    signal.throwIfCancelled();
    SweepRecordingSession session = co_await io_->startRecording(sampleRate, signal);
    if (signal.isCancelled()) {
        // Stopped while the recording was starting: nothing else will stop it.
        co_await io_->stopRecording();
        throw CaptureCancelled();
    }
    co_return session;
}

QCoro::Task<void> MeterRecording::awaitStop() const {
    if (!stopping_) co_return;
    // Copied because stop() resets the member before it completes the waiters.
    const SharedCompletion<void> pending = *stopping_;
    co_await pending.future();
}

QCoro::Task<void> MeterRecording::stop() {
    auto self = shared_from_this();
    SharedCompletion<void> stopping;
    stopping_ = stopping;
    std::exception_ptr failure;
    try {
        co_await io_->stopRecording();
    } catch (...) {
        failure = std::current_exception();
    }
    // Reset before waiters are released, so that a resumed waiter finds isStopping() false.
    stopping_.reset();
    if (failure) {
        stopping.fail(failure);
        std::rethrow_exception(failure);
    }
    stopping.complete();
}

}  // namespace quorvalen
