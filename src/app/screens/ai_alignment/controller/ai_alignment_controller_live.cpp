/*
 * Brings a live measurement up, feeds it into the state while it runs, and takes it down again. A
 * start passes through checks on the speaker, the processor, the audio input and the master volume
 * before the engine runs and its signals are connected. From then on frames, levels and stages
 * reach the state through emitChanges, and some of them trigger a capture. Starts and stops each
 * take an operation from beginCaptureOperation and test its signal after suspending, so that
 * superseded work drops out. Coroutines keep a weak copy of alive_, since the controller can be
 * destroyed while they wait.
 */
#include <QDebug>
#include <algorithm>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "core/async/shared_completion.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/ai_alignment/services/demo_audio_engine.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"

namespace quorvalen {

namespace {

// Longest span between the oldest and newest frame kept in frameWindow_.
constexpr Millis kFrameWindow{2000};
// Longest wait for the remote catalogue during a start; after it the lookup goes on with whatever
// the catalogue holds.
constexpr Millis kCatalogueWait{5000};
constexpr double kAutoCaptureRulerDb = 1.5;

// An already completed slot, for paths that have nothing to wait for.
AsyncSlot<Nothing> doneSlot() {
    AsyncSlot<Nothing> done;
    done.complete({});
    return done;
}

std::vector<Complex> binsOf(const QList<Complex>& bins) { return {bins.begin(), bins.end()}; }

}  // namespace

// The band starts a little below the transducer's lowest high-pass frequency, but not under 20 Hz.
// A tweeter with hpfMinHz 2000 gets 1600 to 20000 Hz; another family at 80 starts at 68, and at 20
// the product 17 is raised to 20.
SweepBand AiAlignmentController::sweepBandFor(const TransducerClass& transducer) {
    const double share = transducer.family == TransducerFamily::tweeter ? 0.8 : 0.85;
    return SweepBand{std::max(20.0, transducer.hpfMinHz * share), 20000.0};
}

// Compares the whole progress, not just the phase, so a progress of the same phase that carries
// extra detail is still replaced by the plain one.
void AiAlignmentController::publishCapturePhase(CapturePhase phase) {
    const CaptureProgress progress = CaptureProgress::plain(phase);
    if (state_.capture != progress) emitChanges({.capture = progress});
}

// The returned slot completes when the start has ended, whether or not the measurement went live;
// callers learn the outcome from the state.
AsyncSlot<Nothing> AiAlignmentController::startLiveMeasurement() {
    if (sendsFinalInversionAnswer()) return doneSlot();
    // Joining a start that is still running is limited to a pending final inversion capture. Other
    // calls go on to a start of their own.
    if (finalInversionCapturePending() && liveStart_) return *liveStart_;
    if (state_.isLive) return doneSlot();
    if (awaitsProcessor(tie_)) {
        // While the processor is awaited nothing starts. The user gets a message if a refused
        // stage left a note; otherwise the call returns silently.
        if (const std::optional<QString> refused = processor_->refusedStageNote())
            emitChanges({.errorMessage = currentL10n().alignMeasurementDidNotStart(*refused)});
        return doneSlot();
    }
    // Turns a cancelled start into a normal completion, while other exceptions still reach the
    // slot. The lambda captures nothing and takes the task as a parameter, because parameters live
    // in the coroutine frame and captures would die with the temporary closure.
    AsyncSlot<Nothing> start = slotOf([](QCoro::Task<void> starting) -> QCoro::Task<void> {
        try {
            co_await std::move(starting);
        } catch (const CaptureCancelled&) {
        }
    }(runLiveStart()));
    // A start that finished without suspending is not stored, so liveStart_ stands for work that
    // still has to end.
    if (start.isDone()) return start;
    liveStart_ = start;
    std::weak_ptr<bool> alive = alive_;
    // A newer start may have replaced this one by the time it completes, hence the sameAs test
    // before clearing.
    start.onDone([this, alive, start] {
        if (!alive.expired() && liveStart_ && liveStart_->sameAs(start)) liveStart_.reset();
    });
    return start;
}

// Gives the refusal text, or nothing when the start may go on. Band is filled for a known
// transducer and stays empty when the current via names none. It is written through a reference
// after suspending, so the caller must keep it alive until the task ends, as runLiveStart does by
// awaiting it.
QCoro::Task<std::optional<QString>> AiAlignmentController::recognizeTransducer(
    std::shared_ptr<const CaptureOperation> operation, std::optional<SweepBand>& band) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<AiViaConfig> via = state_.currentVia();
    if (!via || !via->transducer) co_return std::nullopt;
    const QString classId = via->transducer->classId;
    std::optional<TransducerClass> known = TransducerCatalog::byId(classId);
    if (!known) {
        publishCapturePhase(CapturePhase::awaitingCatalog);
        // The load races against one stop slot that both cancellation and the deadline complete,
        // so a slow network cannot hold the start longer than kCatalogueWait.
        AsyncSlot<Nothing> catalogue = slotOf(loadRemoteCatalog());
        AsyncSlot<Nothing> stop;
        QObject context;
        operation->signal().cancelled().then(&context, [stop]() mutable { stop.complete({}); });
        Deadline deadline(scheduler_, kCatalogueWait);
        deadline.reached.onDone([stop]() mutable { stop.complete({}); });
        auto racing = firstOf(catalogue, stop);
        try {
            co_await std::move(racing);
        } catch (const std::exception&) {
            // A failed load leaves the catalogue as it was.
        }
        // Cancellation and timeout both end the race through the same slot. They are told apart
        // here: cancellation throws, while a timeout just repeats the lookup.
        if (alive.expired()) throw CaptureCancelled();
        operation->signal().throwIfCancelled();
        known = TransducerCatalog::byId(classId);
    }
    if (!known) {
        // The label needs the position of the via, found by its id; an id no longer in the list
        // gives the list's size.
        const int index = static_cast<int>(std::distance(
            state_.vias.begin(), std::find_if(state_.vias.begin(), state_.vias.end(),
                                              [&](const AiViaConfig& declared) { return declared.id == via->id; })));
        QString refusal = currentL10n().alignSpeakerNotRecognized(viaLabelAt(index));
        if (!classId.isEmpty()) refusal += " (\"" + classId + "\")";
        co_return refusal;
    }
    band = sweepBandFor(*known);
    co_return std::nullopt;
}

// The order matters: the speaker is recognised before the processor is touched, the volume is
// placed before the engine makes sound, and the state turns live last. Each failing step clears
// the capture progress, publishes its error and ends the start, whereas cancellation leaves by
// exception and publishes nothing.
QCoro::Task<void> AiAlignmentController::runLiveStart() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AppLocalizations& texts = currentL10n();
    publishCapturePhase(CapturePhase::preparingProcessor);
    autoCaptureArmed_ = true;
    std::shared_ptr<const CaptureOperation> operation = beginCaptureOperation();
    // Run after each wait before the members are used again. The alive test comes first because
    // disposed_ is itself a member and may be gone.
    const auto checkStill = [&] {
        if (alive.expired() || disposed_) throw CaptureCancelled();
        operation->signal().throwIfCancelled();
    };
    AlignmentAudioEngine* engine = activeEngine();
    if (state_.isDemo)
        if (auto* demo = dynamic_cast<DemoAudioEngine*>(engine)) demo->setKind(state_.engineKind);

    std::optional<SweepBand> band;
    auto recognizing = recognizeTransducer(operation, band);
    const std::optional<QString> refusal = co_await std::move(recognizing);
    checkStill();
    std::optional<QString> problem;
    // A refused speaker skips the preparation, so at most one of refusal and problem is set below.
    if (!refusal) {
        publishCapturePhase(CapturePhase::preparingProcessor);
        auto preparing = side->prepareProcessorForCapture(operation);
        problem = co_await std::move(preparing);
        checkStill();
    }
    if (refusal || problem) {
        emitChanges({.capture = CaptureProgress{}, .errorMessage = refusal ? *refusal : *problem});
        co_return;
    }
    // The band is handed over even when empty, so that a via without a transducer does not
    // silently rely on one set for another via.
    if (auto* sweep = dynamic_cast<SweepAudioEngine*>(engine); sweep && engine == components_.sweepEngine.get())
        sweep->setSweepBand(band);
    if (state_.isDemo)
        if (auto* demo = dynamic_cast<DemoAudioEngine*>(engine)) demo->loadDemoTarget(demoTargetFor(state_.capturedCount()));

    // Tested after the preparation, which may have inverted something for this start, so that
    // inversion is given back before the error is shown. The master volume has not been placed
    // yet.
    if (engine->inputLooksInternal()) {
        auto givingBack = side->giveBackTheInversionOfThisStart();
        co_await std::move(givingBack);
        checkStill();
        emitChanges({.capture = CaptureProgress{}, .errorMessage = texts.alignInputLooksInternal()});
        co_return;
    }

    bool placed = false;
    std::optional<QString> placingFailure;
    // The handler just stores the message, because C++ does not allow co_await inside a catch
    // block; the recovery follows after it. Cancellation is rethrown so that it is not reported as
    // an audio failure.
    try {
        auto placing = side->tryPlaceMasterForCapture();
        placed = co_await std::move(placing);
    } catch (const CaptureCancelled&) {
        throw;
    } catch (const std::exception& error) {
        placingFailure = QString::fromUtf8(error.what());
    }
    // An exception while placing may leave the master somewhere between, so it is sent back to the
    // alignment volume before the error appears.
    if (placingFailure) {
        checkStill();
        const QString why = *placingFailure;
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        checkStill();
        emitChanges({.capture = CaptureProgress{}, .errorMessage = texts.alignFailedToStartAudio(why)});
        co_return;
    }
    checkStill();
    // False without an exception means the volume was not confirmed. The engine is not started
    // then, and the inversion of this start is given back.
    if (!placed) {
        auto givingBack = side->giveBackTheInversionOfThisStart();
        co_await std::move(givingBack);
        checkStill();
        emitChanges({.capture = CaptureProgress{}, .errorMessage = texts.alignVolumeNotConfirmedNothingMeasured()});
        co_return;
    }

    std::optional<QString> startFailure;
    try {
        auto starting = engine->startMeasurement(operation->signal());
        co_await std::move(starting);
    } catch (const CaptureCancelled&) {
        throw;
    } catch (const std::exception& error) {
        startFailure = QString::fromUtf8(error.what());
    }
    // Here the volume was already placed, so the master returns first and the inversion is given
    // back after it, with a check after each wait.
    if (startFailure) {
        checkStill();
        const QString why = *startFailure;
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        checkStill();
        auto givingBack = side->giveBackTheInversionOfThisStart();
        co_await std::move(givingBack);
        checkStill();
        emitChanges({.isLive = false, .capture = CaptureProgress{}, .errorMessage = texts.alignFailedToStartAudio(why)});
        co_return;
    }
    checkStill();
    liveStartedAt_ = scheduler_.now();

    // Connections of an earlier run go first, otherwise each frame would be handled twice. The
    // sums and windows are emptied too, so that the new run does not average in old data.
    unsubscribeFromEngine();
    clearFrameWindow();
    frameStability_.reset();
    subscribeToEngine(engine);
    // A sweep begins in its preparing phase and moves on through onStage; the other engines count
    // as live at once.
    CaptureProgress live = CaptureProgress::plain(state_.engineKind == AlignmentEngineKind::sweep
                                                      ? CapturePhase::preparingSweep
                                                      : CapturePhase::live);
    emitChanges({.isLive = true,
                 .capture = live,
                 .frameStable = false,
                 .clearLatestFrame = true,
                 .clearLatestLevel = true,
                 .clearError = true});
}

// The engine serves as the context object, so Qt drops these connections when the engine dies, not
// when the controller does. They are recorded so that unsubscribeFromEngine can cut them. Stages
// are connected just for engines that also implement StagedEngine.
void AiAlignmentController::subscribeToEngine(AlignmentAudioEngine* engine) {
    engineSubscriptions_.append(QObject::connect(engine, &AlignmentAudioEngine::frames, engine,
                                                 [this](const AlignmentTfFrame& frame) { onFrame(frame); }));
    engineSubscriptions_.append(QObject::connect(engine, &AlignmentAudioEngine::levels, engine,
                                                 [this](const AlignmentLevelFrame& level) { onLevelFrame(level); }));
    if (auto* staged = dynamic_cast<StagedEngine*>(engine))
        engineSubscriptions_.append(QObject::connect(staged, &StagedEngine::stages, staged,
                                                     [this](const CaptureProgress& stage) { onStage(stage); }));
}

void AiAlignmentController::unsubscribeFromEngine() {
    for (const QMetaObject::Connection& connection : engineSubscriptions_) QObject::disconnect(connection);
    engineSubscriptions_.clear();
}

// Empties what was gathered from frames, together with the settling judged from it.
// frameStability_ is not part of this; runLiveStart resets it separately.
void AiAlignmentController::clearFrameWindow() {
    frameWindow_.clear();
    frameTimes_.clear();
    liveSum_.reset();
    accumulatedStability_.reset();
}

// Each accepted frame updates the display, but only capturable ones enter the sum and the window.
// Frames that arrive while a delay is being read are dropped, so they cannot change the curve
// during that reading.
void AiAlignmentController::onFrame(const AlignmentTfFrame& given) {
    if (state_.step != AiAlignmentStep::measuring || !state_.isLive ||
        state_.capture.phase == CapturePhase::readingDelay)
        return;
    const bool capturable = given.isCapturable();
    if (capturable && given.spectra)
        liveSum_.addFrame(binsOf(given.spectra->measurementSpectrum), binsOf(given.spectra->referenceSpectrum));
    // The spectra are needed just for the sum above; without them the window and the state hold
    // lighter frames.
    const AlignmentTfFrame frame = given.withoutSpectra();
    if (capturable) {
        frameWindow_.append(frame);
        frameTimes_.append(scheduler_.now());
        // With frames at 0, 900, 1800 and 2100 ms the span is 2100, so the first is dropped and
        // 1200 remains. A span of exactly 2000 stays. Both lists are trimmed together to keep
        // their indexes matched.
        while (frameTimes_.size() > 1 && frameTimes_.last() - frameTimes_.first() > kFrameWindow) {
            frameWindow_.removeFirst();
            frameTimes_.removeFirst();
        }
    }
    // Once there is a sum, the curve shown is the accumulated one on this frame's frequencies, and
    // stability is judged from its coherence and frame count. If the sum cannot be read, the
    // single frame is shown and judged instead.
    if (liveSum_.frameCount() > 0) {
        if (const std::optional<TransferReading> sum = readAccumulated(frame.frequenciesHz)) {
            const QList<double> coherence(sum->coherence.begin(), sum->coherence.end());
            const CurveSettling settling = accumulatedStability_.feed(coherence, liveSum_.frameCount());
            AlignmentTfFrame shown = frame.withTransfer(QList<double>(sum->magnitudeDb.begin(), sum->magnitudeDb.end()),
                                                        QList<double>(sum->phaseDegrees.begin(), sum->phaseDegrees.end()));
            emitChanges({.latestFrame = shown, .frameStable = settling.settled, .settling = settling});
            captureIfFinalCaptureDue();
            return;
        }
    }
    emitChanges({.latestFrame = frame, .frameStable = frameStability_.feed(frame)});
    captureIfFinalCaptureDue();
}

// Called after the frame has been emitted, so the capture finds that frame in the state.
void AiAlignmentController::captureIfFinalCaptureDue() {
    if (finalInversionCapturePending() && finalCaptureDue_) captureCurrent();
}

// Level frames also serve as the regular moment for picking up the engine's microphone changes and
// errors.
void AiAlignmentController::onLevelFrame(const AlignmentLevelFrame& level) {
    if (state_.step != AiAlignmentStep::measuring || !state_.isLive) return;
    emitChanges({.latestLevel = level});
    drainEngineNotices();
}

void AiAlignmentController::onStage(const CaptureProgress& progress) {
    if (state_.step != AiAlignmentStep::measuring) return;
    emitChanges({.capture = progress});
    // A failed stage fetches the engine's error at once, without waiting for the next level frame.
    if (progress.phase == CapturePhase::failed) drainEngineNotices();
    if (progress.phase != CapturePhase::curveReady) return;
    // A finished curve is taken automatically if there was no clipping, no automation note stands,
    // and the repeats agree within the limit. A missing ruler value counts as not agreeing, which
    // leaves the capture to the user.
    const bool applies = autoCaptureArmed_ && state_.engineKind == AlignmentEngineKind::sweep &&
                         state_.captureReadiness().passed(CaptureCriterion::clipping) && automationNote().isEmpty() &&
                         progress.repeatRulerDb && *progress.repeatRulerDb <= kAutoCaptureRulerDb &&
                         state_.canCapture();
    if (!applies) return;
    // Disarmed before capturing, so a further curveReady in the same run does not capture again;
    // the next runLiveStart arms it.
    autoCaptureArmed_ = false;
    captureCurrent();
}

void AiAlignmentController::drainEngineNotices() {
    auto* sweep = dynamic_cast<SweepAudioEngine*>(components_.sweepEngine.get());
    if (!sweep || activeEngine() != sweep) return;
    const MicSelection mic = sweep->micSelection();
    if (!(mic == state_.mic)) emitChanges({.mic = mic});
    if (const std::optional<QString> error = sweep->takeError())
        emitChanges({.errorMessage = currentL10n().alignSweepFailed(*error)});
}

// Needs an operation that is still current; once it is cancelled, the newer work owns the engine
// and the state, so this leaves both alone.
QCoro::Task<void> AiAlignmentController::stopLiveIfNeeded(std::shared_ptr<const CaptureOperation> operation) {
    std::weak_ptr<bool> alive = alive_;
    if (operation->signal().isCancelled()) co_return;
    // Cut before the stop, so frames sent while the engine winds down do not refill the window
    // just cleared.
    unsubscribeFromEngine();
    clearFrameWindow();
    if (AlignmentAudioEngine* engine = activeEngine()) {
        auto stopping = engine->stopMeasurement();
        co_await std::move(stopping);
    }
    if (alive.expired() || operation->signal().isCancelled()) co_return;
    if (state_.isLive) emitChanges({.isLive = false, .clearLatestLevel = true});
    // With the processor away the master cannot be written. The away mark stays set, and
    // giveBackAndResume returns the master later.
    if (processor_->masterAwayFromAlignment() && !awaitsProcessor(tie_)) {
        auto returning = processor_->tryReturnMasterToAlignment();
        co_await std::move(returning);
    }
}

// Asks the engine to stop right away, lets a pending start finish, then stops again through
// stopLiveIfNeeded, which catches an engine that came up after the first request. The operation is
// returned so a caller can see whether it is still current.
QCoro::Task<std::shared_ptr<const CaptureOperation>> AiAlignmentController::endCapture() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const CaptureOperation> operation = beginCaptureOperation();
    AlignmentAudioEngine* engine = activeEngine();
    AsyncSlot<Nothing> stopping = engine ? slotOf(engine->stopMeasurement()) : doneSlot();
    if (liveStart_) {
        // Copied because the start's own completion handler clears liveStart_ during this wait.
        const AsyncSlot<Nothing> starting = *liveStart_;
        co_await starting.settled();
        if (alive.expired()) co_return operation;
    }
    co_await stopping.settled();
    if (alive.expired()) co_return operation;
    auto ending = stopLiveIfNeeded(operation);
    co_await std::move(ending);
    if (alive.expired()) co_return operation;
    if (!operation->signal().isCancelled()) emitChanges({.capture = CaptureProgress{}, .clearLatestFrame = true});
    co_return operation;
}

// The probe polarity goes back after the engine has stopped, so it does not flip during a running
// measurement, and the final inversion capture is left last.
QCoro::Task<void> AiAlignmentController::stopLiveMeasurement() {
    std::weak_ptr<bool> alive = alive_;
    auto ending = endCapture();
    co_await std::move(ending);
    if (alive.expired()) co_return;
    auto polarity = processor_->restoreProbePolarityUnlessHeld();
    co_await std::move(polarity);
    if (alive.expired()) co_return;
    leaveFinalInversionCapture();
}

AsyncSlot<Nothing> AiAlignmentController::haltAudibleWork() {
    reconnectOperation_->cancel();
    processor_->invalidateSessionWork();
    // Read after the invalidation, so the number belongs to this halt. Any later invalidation
    // changes it and the tail below is skipped.
    const int turn = processor_->sessionWorkTurn();
    return slotOf([](AiAlignmentController* self, int turn) -> QCoro::Task<void> {
        std::weak_ptr<bool> alive = self->alive_;
        // Both stops are started before either is awaited, so the meter and the engine wind down
        // together.
        AsyncSlot<Nothing> meter = slotOf(self->stopLevelMeter());
        AsyncSlot<Nothing> capture = slotOf([](AiAlignmentController* owner) -> QCoro::Task<void> {
            auto ending = owner->endCapture();
            co_await std::move(ending);
        }(self));
        co_await meter.settled();
        co_await capture.settled();
        // After a newer halt or a disposal, the step may belong to other work and must not be
        // changed from here.
        if (alive.expired() || self->disposed_ || turn != self->processor_->sessionWorkTurn()) co_return;
        if (self->state_.step == AiAlignmentStep::measuring && self->finalInversionCapturePending()) {
            auto polarity = self->processor_->restoreProbePolarityUnlessHeld();
            co_await std::move(polarity);
            if (alive.expired() || self->disposed_) co_return;
            self->leaveFinalInversionCapture();
        } else if (self->state_.step == AiAlignmentStep::levelSetup) {
            self->stepSum_.reset();
            self->emitChanges({.clearLevelReading = true});
        }
    }(this, turn));
}


}  // namespace quorvalen
