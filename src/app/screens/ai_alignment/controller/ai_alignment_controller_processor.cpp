/*
 * Keeps the controller in step with the connection to the processor. When an automation is
 * replaced or lost during an open session, it records what the processor must be given again and
 * halts audible work. After a reconnect, resumeAfterReconnect writes those debts back in a fixed
 * order, reopens muting, moves the tie on and restarts the interrupted step. A resume waits for
 * the halt of the loss to end, so the two do not write at the same time.
 */
#include "core/async/capture_cancelled.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

void AiAlignmentController::followTieEvent(ProcessorTieEvent event) {
    try {
        tie_ = after(tie_, event);
    } catch (const ProcessorTieError&) {
        // A pair the tie does not take leaves it as it is.
    }
}

void AiAlignmentController::setAutomation(AlignmentProcessorSide::Automation automation) {
    // Read before the member is overwritten below; the old and new presence together decide which
    // events follow.
    const bool attachedBefore = attachedAutomation_ != nullptr;
    const bool attachedNow = automation != nullptr;
    attachedAutomation_ = automation;
    processor_->attachAutomation(state_.isDemo ? nullptr : std::move(automation));
    processor_->selectMuteSession();
    processor_->forgetIsolation();
    processor_->setLevelMasterDb(std::nullopt);

    // Replacing one automation by another sends down and then up, so the tie sees a full
    // reconnect.
    if (attachedBefore) followTieEvent(ProcessorTieEvent::connectionDown);
    if (attachedNow) followTieEvent(ProcessorTieEvent::connectionUp);
    // A demo holds nothing on the processor, so a drop during one holds nothing either.
    const bool sessionOpen = state_.session && !state_.session->isTerminal() && !state_.isDemo;
    // Without an open session there is nothing to give back, so a running resume is cancelled and
    // the tie closed.
    if (!sessionOpen) {
        reconnectOperation_->cancel();
        followTieEvent(ProcessorTieEvent::sessionClosed);
    } else if (attachedBefore) {
        holdForLostProcessor();
    }
    notifyListeners();
}

// Turns what had been written to the processor into debts, since its contents can't be relied on
// after a loss.
void AiAlignmentController::holdForLostProcessor() {
    processor_->oweAppliedStagesAgain();
    if (processor_->alignmentMasterDb()) processor_->markMasterAwayFromAlignment();
    const bool anyChannels = std::any_of(state_.vias.begin(), state_.vias.end(),
                                         [](const AiViaConfig& via) { return !via.channels.isEmpty(); });
    // Zeroing is owed just when no stage is written or owed. The test has to follow
    // oweAppliedStagesAgain, which can change both lists.
    if (processor_->levelSetupDone() && !processor_->zeroedChannelStates().empty() && anyChannels &&
        processor_->stagesWritten().empty() && processor_->stagesOwed().empty())
        processor_->oweZeroing();
    if (processor_->alignmentBase() == AlignmentBase::confirmed) processor_->setAlignmentBase(AlignmentBase::owed);
    // Kept so that giveBackAndResume can wait for the halt to finish.
    haltOnLoss_ = haltAudibleWork();
}

// Calls made during a running resume share its slot. Without a resuming tie or an automation the
// call completes at once and does nothing.
AsyncSlot<Nothing> AiAlignmentController::resumeAfterReconnect() {
    if (resuming_) return *resuming_;
    if (tie_ != ProcessorTie::resuming || !processor_->automation()) {
        AsyncSlot<Nothing> done;
        done.complete({});
        return done;
    }
    // A fresh operation is needed because haltAudibleWork cancelled the previous one.
    reconnectOperation_ = std::make_shared<CaptureOperation>();
    std::shared_ptr<const CaptureOperation> operation = reconnectOperation_;
    // A cancelled resume ends silently; the tie stays resuming for another "Continue".
    AsyncSlot<Nothing> resume = slotOf([](QCoro::Task<void> resuming) -> QCoro::Task<void> {
        try {
            co_await std::move(resuming);
        } catch (const CaptureCancelled&) {
        }
    }(giveBackAndResume(operation)));
    if (resume.isDone()) return resume;
    resuming_ = resume;
    std::weak_ptr<bool> alive = alive_;
    resume.onDone([this, alive, resume] {
        if (!alive.expired() && resuming_ && resuming_->sameAs(resume)) resuming_.reset();
    });
    return resume;
}

// Polarity is restored first, then zeroing, stages and master volume. stillOn runs after each
// wait, so a new loss stops the sequence between two writes.
QCoro::Task<void> AiAlignmentController::giveBackAndResume(std::shared_ptr<const CaptureOperation> operation) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AlignmentProcessorSide::Automation automation = side->automation();
    auto stillOn = [&] {
        if (alive.expired()) throw CaptureCancelled();
        operation->signal().throwIfCancelled();
    };
    if (haltOnLoss_) {
        const AsyncSlot<Nothing> halting = *haltOnLoss_;
        co_await halting.settled();
    }
    stillOn();
    auto polarity = side->restoreProbePolarity();
    co_await std::move(polarity);
    stillOn();
    auto zeroing = side->zeroAgainIfOwed(automation);
    const std::optional<QString> zeroingProblem = co_await std::move(zeroing);
    stillOn();
    // Stages are not rewritten on channels that could not be zeroed, yet the resume itself goes
    // on.
    if (!zeroingProblem) {
        auto rewriting = side->retryStagesNotApplied(automation);
        co_await std::move(rewriting);
        stillOn();
    }
    if (side->masterAwayFromAlignment()) {
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        stillOn();
    }
    // Level work from before the loss must end before a new one is started below.
    if (levelWork_) {
        const AsyncSlot<Nothing> pending = *levelWork_;
        co_await pending.settled();
        stillOn();
    }
    side->muteSession()->reopenForWrites();
    // The tie moves before the step restarts, because canRedoLevel and startLiveMeasurement turn
    // work away while the processor is awaited.
    followTieEvent(ProcessorTieEvent::resumed);
    notifyListeners();
    goOnAfterReconnect();
}

// Level setup starts over in its own mode. A measuring step restarts if it owes a level redo;
// otherwise it waits for the user.
void AiAlignmentController::goOnAfterReconnect() {
    if (state_.step == AiAlignmentStep::levelSetup) {
        keepLevelWork(state_.isRedoingLevel ? redoLevelSetup() : startLevelSetup());
    } else if (state_.step == AiAlignmentStep::measuring && owesLevelRedoBefore(state_.measurementPurpose)) {
        beginMeasurement(state_.measurementPurpose);
    }
}

}  // namespace quorvalen
