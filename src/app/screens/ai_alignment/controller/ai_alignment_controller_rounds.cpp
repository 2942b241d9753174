/*
 * Decides what a measurement round must do before its first capture and resets the flow state for
 * it. beginMeasurement cancels the running capture, then opens the level setup step, a redo of it,
 * or the measuring step, and records in the state which extra checks the round will make. A
 * restart first passes through a new capture operation, a live stop and a polarity restore, while
 * a retry after a refusal may keep the captures that were not blamed. The coroutine here checks
 * alive_ and disposed_ after its waits, because the controller can go away during them.
 */
#include <algorithm>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/models/capture_store.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

namespace {

// The purpose of a restart or retry: the pending interrupt's, else what it expects, else the round's.
QString purposeToMeasure(const AiAlignmentFlowState& state) {
    if (state.session && state.session->pendingInterrupt) {
        const PendingInterrupt& interrupt = *state.session->pendingInterrupt;
        if (interrupt.purpose) return *interrupt.purpose;
        if (interrupt.expects) return *interrupt.expects;
    }
    return state.measurementPurpose;
}

}  // namespace

// Demo is tested before the engine kind, so a demo session declared with the sweep kind still gets
// the demo engine. Ownership stays with components_.
AlignmentAudioEngine* AiAlignmentController::activeEngine() const {
    if (state_.isDemo) return components_.demoEngine.get();
    if (state_.engineKind == AlignmentEngineKind::sweep) return components_.sweepEngine.get();
    return components_.interfaceEngine.get();
}

// A single via without a channel is enough to refuse the inversion proof.
bool AiAlignmentController::canProveByInversion(const QString& purpose) const {
    return purpose == QLatin1String("set_c") && state_.engineKind != AlignmentEngineKind::sweep && !state_.isDemo &&
           isAutomationOn() && processor_->viasWithoutChannel().isEmpty();
}

bool AiAlignmentController::canProbePolarityAfterVias(const QString& purpose) const {
    return purpose == QLatin1String("set_b") && state_.engineKind != AlignmentEngineKind::sweep && !state_.isDemo &&
           state_.session && state_.session->acceptsSetBPolarityProbe && isAutomationOn() &&
           processor_->viasWithoutChannel().isEmpty();
}

// Unlike the polarity probe, this needs neither automation nor a channel for each via.
bool AiAlignmentController::canReadDelayOfEachVia(const QString& purpose) const {
    return purpose == QLatin1String("set_b") && state_.engineKind != AlignmentEngineKind::sweep && !state_.isDemo &&
           state_.session && state_.session->acceptsDelayReadings &&
           activeEngine() == components_.interfaceEngine.get();
}

bool AiAlignmentController::owesLevelRedoBefore(const QString& purpose) const {
    return purpose == QLatin1String("set_b") && owesLevelRedo_ && canRedoLevel();
}

// The cancelled operation stays in captureOperation_, so a new capture has to go through
// beginCaptureOperation, which puts a fresh one in its place.
void AiAlignmentController::cancelCapture() {
    captureOperation_->cancel();
    cancelFinalInversionTimers();
    releaseStoredCurve();
    processor_->notes().setAutomationBusy(std::nullopt);
}

std::shared_ptr<const CaptureOperation> AiAlignmentController::beginCaptureOperation() {
    cancelCapture();
    captureOperation_ = std::make_shared<CaptureOperation>();
    return captureOperation_;
}

// Keeps the level work in levelWork_, where endSession and endOnServiceWord find it and wait for
// it to settle. A cancelled capture counts as a normal end of the work; other exceptions leave the
// wrapper.
void AiAlignmentController::keepLevelWork(QCoro::Task<void> work) {
    // The task is a parameter and not a lambda capture: parameters live in the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    AsyncSlot<Nothing> slot = slotOf([](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const CaptureCancelled&) {
        }
    }(std::move(work)));
    levelWork_ = slot;
}

namespace {

// A new round of the purpose in the step: no capture, no frame, no level, no error.
AiAlignmentFlowState::Changes freshRound(AiAlignmentStep step, const QString& purpose) {
    // The level and proof flags start as false, and beginMeasurement raises those its branch needs
    // before emitting, so one emission carries the whole new round.
    return {.step = step,
            .measurementPurpose = purpose,
            .provesByInversion = false,
            .probesPolarityAfterVias = false,
            .readsDelayOfEachVia = false,
            .viaIndex = 0,
            .captures = QMap<QString, ViaCapture>{},
            .probeCaptures = QMap<ProbeTake, ViaCapture>{},
            .isLive = false,
            .capture = CaptureProgress{},
            .isSettingLoopbackGain = false,
            .isRedoingLevel = false,
            .isRaisingForWeakVia = false,
            .needsLabelConfirmation = false,
            .clearSummedCapture = true,
            .clearLatestFrame = true,
            .clearLatestLevel = true,
            .clearError = true};
}

}  // namespace

void AiAlignmentController::beginMeasurement(const QString& purpose) {
    processor_->forgetIsolation();
    cancelCapture();

    // This comes before the raise and the redo: with the first level setup still undone, a pending
    // raise for set_a does not get its own branch. A demo skips it.
    if (purpose == QLatin1String("set_a") && !state_.isDemo && !processor_->levelSetupDone()) {
        AiAlignmentFlowState::Changes opening = freshRound(AiAlignmentStep::levelSetup, purpose);
        opening.isSettingLoopbackGain = state_.engineKind != AlignmentEngineKind::sweep;
        opening.clearLevelReading = true;
        emitChanges(opening);
        keepLevelWork(startLevelSetup());
        return;
    }
    // A raise belongs to set_a and an owed redo to set_b, so the two never meet. Both run
    // redoLevelSetup, and isRaisingForWeakVia tells them apart in the state.
    const bool raise = purpose == QLatin1String("set_a") && weakViaRaisePending_;
    if (raise || owesLevelRedoBefore(purpose)) {
        AiAlignmentFlowState::Changes redo = freshRound(AiAlignmentStep::levelSetup, purpose);
        redo.isRedoingLevel = true;
        redo.isRaisingForWeakVia = raise;
        redo.levelAutoStatus = AutoLevelStatus::adjusting;
        redo.clearLevelReading = true;
        emitChanges(redo);
        // A paused application starts the raise when it comes back.
        if (raise && paused_) return;
        keepLevelWork(redoLevelSetup());
        return;
    }
    // The answers are taken once, at the opening. For set_b the polarity probe and the delay
    // readings can both be on, while provesByInversion stays false because it needs set_c.
    AiAlignmentFlowState::Changes measuring = freshRound(AiAlignmentStep::measuring, purpose);
    measuring.provesByInversion = canProveByInversion(purpose);
    measuring.probesPolarityAfterVias = canProbePolarityAfterVias(purpose);
    measuring.readsDelayOfEachVia = canReadDelayOfEachVia(purpose);
    emitChanges(measuring);
}

// While a final inversion capture is pending or the tie awaits the processor, the request is
// dropped, not queued.
void AiAlignmentController::restartMeasurementRound() {
    if (finalInversionCapturePending() || awaitsProcessor(tie_)) return;
    detach(restartRoundUnderNewOperation(), "alignment_round_restart");
}

// The order matters: the old capture is cancelled, live input is stopped and the probe polarity is
// put back before a round opens, so the new round does not start on what the old one left behind.
QCoro::Task<void> AiAlignmentController::restartRoundUnderNewOperation() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<const CaptureOperation> operation = beginCaptureOperation();
    auto stopping = stopLiveIfNeeded(operation);
    co_await std::move(stopping);
    if (alive.expired() || disposed_) co_return;
    auto polarity = processor_->restoreProbePolarityUnlessHeld();
    co_await std::move(polarity);
    if (alive.expired() || disposed_) co_return;
    if (state_.isDemo && !demoPayload_) {
        auto preparing = prepareDemoMeasurement(purposeToMeasure(state_));
        co_await std::move(preparing);
        co_return;
    }
    // The purpose is read after the waits, so an interrupt that arrived during them decides the
    // round.
    beginMeasurement(purposeToMeasure(state_));
}

// Repeats just the blamed captures when it can. With vias grave, medio and agudo captured and
// medio blamed, grave and agudo are kept and the search for the next via without a capture starts
// again at index 0.
void AiAlignmentController::retryRefusedCaptures() {
    QStringList culprits;
    if (state_.session && state_.session->pendingInterrupt) culprits = state_.session->pendingInterrupt->culpritViaIds();
    const QString purpose = purposeToMeasure(state_);
    const auto declared = [this](const QString& id) {
        return std::any_of(state_.vias.begin(), state_.vias.end(), [&](const AiViaConfig& via) { return via.id == id; });
    };
    // Keeping captures needs the same purpose as the one measured, no demo, no polarity probe,
    // blamed ids that are all declared, and at least one of them captured. Otherwise the whole
    // round restarts.
    const bool onlyThose = !culprits.isEmpty() && !state_.isDemo && purpose == state_.measurementPurpose &&
                           !state_.usesPolarityProbe() && std::all_of(culprits.begin(), culprits.end(), declared) &&
                           std::any_of(culprits.begin(), culprits.end(),
                                       [this](const QString& id) { return state_.captures.contains(id); });
    if (!onlyThose) {
        restartMeasurementRound();
        return;
    }
    QMap<QString, ViaCapture> kept = state_.captures;
    for (const QString& id : culprits) kept.remove(id);
    // The measuring step is entered without beginMeasurement, so no level step is revisited and
    // the round's proof and delay flags are not worked out again.
    emitChanges({.step = AiAlignmentStep::measuring,
                 .measurementPurpose = purpose,
                 .viaIndex = nextUncapturedIndex(state_.vias, kept, 0),
                 .captures = kept,
                 .probeCaptures = QMap<ProbeTake, ViaCapture>{},
                 .isLive = false,
                 .capture = CaptureProgress{},
                 .needsLabelConfirmation = false,
                 .clearLatestFrame = true,
                 .clearLatestLevel = true,
                 .clearError = true});
}

}  // namespace quorvalen
