/*
 * Reads input levels by running a measurement engine and forwarding its level frames as readings.
 * start() and stop() launch open() and close() as detached coroutines and wait on shared
 * completions, through which failures come back to the caller. operation_ marks the current run,
 * while opening_ and closing_ let one transition wait for the other: an opening waits for a close
 * in progress, and a close waits for the opening it was given.
 */
#include "screens/ai_alignment/services/interface_level_meter.h"

#include <QPointer>
#include <exception>

#include "core/async/detach.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"

namespace quorvalen {

namespace {
// Waits for the other transition to end and drops its failure, which is reported to that
// transition's own caller.
QCoro::Task<void> settle(SharedCompletion<void> completion) {
    try {
        co_await completion.future();
    } catch (...) {
    }
}
}  // namespace

InterfaceLevelMeter::InterfaceLevelMeter(AlignmentAudioEngine& engine, QObject* parent)
    : AlignmentLevelMeter(parent), engine_(engine) {}

InterfaceLevelMeter::~InterfaceLevelMeter() {
    QObject::disconnect(subscription_);
    // Lets an opening still under way see the cancellation and end.
    if (operation_) operation_->cancel();
}

QCoro::Task<void> InterfaceLevelMeter::start() {
    // A second start returns at once, even if the first is still opening.
    if (operation_) co_return;
    operation_ = std::make_shared<CaptureOperation>();
    SharedCompletion<void> opened;
    opening_ = opened;
    detach(open(operation_, opened), "interface_level_meter");
    co_await opened.future();
}

QCoro::Task<void> InterfaceLevelMeter::open(std::shared_ptr<CaptureOperation> operation, SharedCompletion<void> opened) {
    QPointer<InterfaceLevelMeter> self(this);
    std::exception_ptr failure;
    try {
        if (closing_) co_await settle(*closing_);
        if (!self) throw CaptureCancelled();
        operation->signal().throwIfCancelled();
        // Connected before the engine starts, so levels emitted during the start are not missed.
        subscription_ = QObject::connect(&engine_, &AlignmentAudioEngine::levels, this,
                                         [this](const AlignmentLevelFrame& f) {
                                             emitReading({f.measurementDbfs, f.referenceDbfs, f.clipped});
                                         });
        std::exception_ptr startFailure;
        try {
            co_await engine_.startMeasurement(operation->signal());
        } catch (const CaptureCancelled&) {
            throw;
        } catch (...) {
            startFailure = std::current_exception();
        }
        if (startFailure) {
            // After a cancellation stop() has already taken over the cleanup. Otherwise the run is
            // cleared so that start() can be tried again, but only if operation_ is still this one
            // and not a newer run.
            if (self && !operation->signal().isCancelled()) {
                if (operation_ == operation) operation_.reset();
                QObject::disconnect(subscription_);
            }
            std::rethrow_exception(startFailure);
        }
        operation->signal().throwIfCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) opened.fail(failure);
    else opened.complete();
}

QCoro::Task<void> InterfaceLevelMeter::stop() {
    // Cleared before any wait, so a start() during the close begins a new run, whose open() then
    // waits for closing_.
    const std::shared_ptr<CaptureOperation> operation = std::exchange(operation_, nullptr);
    if (operation) operation->cancel();
    // A close is already running, so this call joins it and shares its outcome.
    if (closing_) {
        const SharedCompletion<void> closing = *closing_;
        co_await closing.future();
        co_return;
    }
    if (!operation) co_return;
    SharedCompletion<void> closed;
    closing_ = closed;
    SharedCompletion<void> opening;
    if (opening_) opening = *opening_;
    else opening.complete();
    detach(close(opening, closed), "interface_level_meter");
    co_await closed.future();
}

QCoro::Task<void> InterfaceLevelMeter::close(SharedCompletion<void> opening, SharedCompletion<void> closed) {
    QPointer<InterfaceLevelMeter> self(this);
    std::exception_ptr failure;
    try {
        QObject::disconnect(subscription_);
        // QCoro tasks begin at the call, so the engine is told to stop before the wait for the
        // opening, and the result is collected afterwards.
        auto firstStop = engine_.stopMeasurement();
        co_await settle(opening);
        co_await std::move(firstStop);
        if (self) co_await engine_.stopMeasurement();  // an opening that finished after the first stop
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        closing_.reset();
        opening_.reset();
    }
    if (failure) closed.fail(failure);
    else closed.complete();
}

QCoro::Task<void> InterfaceLevelMeter::dispose() {
    QPointer<InterfaceLevelMeter> self(this);
    co_await stop();
    // Closed only after the stop has finished; if stop() throws, this line is not reached.
    if (self) closeReadings();
}

}  // namespace quorvalen
