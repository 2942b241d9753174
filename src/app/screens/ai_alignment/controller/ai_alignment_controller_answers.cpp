#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/controller/alignment_service_errors.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

QCoro::Task<void> AiAlignmentController::approve() {
    if (viewAwaitingFinalInversion_) {
        if (state_.busy) co_return;
        emitChanges({.busy = true});
        auto finishing = finishFinalInversion(*viewAwaitingFinalInversion_);
        co_await std::move(finishing);
        co_return;
    }
    if (finalConfirmationPending_) {
        auto reading = resync();
        co_await std::move(reading);
        co_return;
    }
    if (!state_.session || !state_.session->pendingInterrupt) co_return;
    const PendingInterrupt interrupt = *state_.session->pendingInterrupt;
    // A verification that names ways to invert is answered by the final inversion check, never by a bare approval.
    if (!state_.isDemo && interrupt.kind == QLatin1String(PendingInterrupt::kVerification) &&
        !inversionViaIdsOf(interrupt.report).isEmpty()) {
        if (state_.busy || finalInversionInterrupt_) co_return;
        auto checking = beginFinalInversion(interrupt);
        co_await std::move(checking);
        co_return;
    }
    auto answering = answer(true);
    co_await std::move(answering);
}

QCoro::Task<void> AiAlignmentController::reject() {
    // While the check finishes, the verdict's answers both finish it.
    if (viewAwaitingFinalInversion_ || finalConfirmationPending_) {
        auto approving = approve();
        co_await std::move(approving);
        co_return;
    }
    auto answering = answer(false);
    co_await std::move(answering);
}

QCoro::Task<void> AiAlignmentController::answerWithAlternative(AlignmentAlternative alternative) {
    if (state_.busy || !state_.session || !state_.session->offeredAlternatives().contains(alternative)) co_return;
    std::function<void()> onceTaken;
    if (alternative == AlignmentAlternative::remeasure) {
        std::shared_ptr<AlignmentProcessorSide> side = processor_;
        onceTaken = [side] {
            side->forgetStage(3);
            side->setAlignmentBase(AlignmentBase::owed);
        };
    }
    auto answering = answer(false, wireValue(alternative), std::move(onceTaken));
    co_await std::move(answering);
}

QCoro::Task<void> AiAlignmentController::answer(bool approve, std::optional<QString> action,
                                                std::function<void()> onceTaken) {
    std::weak_ptr<bool> alive = alive_;
    if (!state_.session || !state_.session->pendingInterrupt) co_return;
    const PendingInterrupt interrupt = *state_.session->pendingInterrupt;
    const std::optional<QString> noted = sessionId();
    emitChanges({.busy = true, .clearError = true});
    std::optional<AiApiException> refused;
    std::optional<AlignmentSessionView> taken;
    std::optional<QString> failure;
    try {
        SessionResume resume{.approve = approve, .interruptId = interrupt.id, .action = action};
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto sending = service->resume(*noted, std::move(resume));
        AlignmentSessionView view = co_await std::move(sending);
        if (alive.expired() || !stillServes(noted)) co_return;
        taken = view;
        if (approve) {
            AsyncSlot<Nothing> writing = slotOf(processor_->applyApprovedStage(interrupt));
            stageApplication_ = writing;
            co_await writing.settled();
            if (alive.expired()) co_return;
            if (stageApplication_ && stageApplication_->sameAs(writing)) stageApplication_.reset();
            if (writing.error()) std::rethrow_exception(writing.error());
            if (!stillServes(noted)) co_return;
        }
        if (onceTaken) onceTaken();
        deriveStep(view);
    } catch (const AiApiException& error) {
        refused = error;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive.expired() || !stillServes(noted)) co_return;
    if (failure) {
        // An answer the service took still leads on; an unreadable answer leaves the question to answer again.
        if (taken) deriveStep(*taken);
        emitChanges({.busy = false, .errorMessage = taken ? currentL10n().alignCouldNotWrite(*failure)
                                                          : unreadableAnswerText(*failure)});
        co_return;
    }
    if (!refused) co_return;
    // The service's session moved on: read where it stands.
    if (refused->statusCode() == 409) {
        auto reading = resync();
        co_await std::move(reading);
        co_return;
    }
    AiAlignmentFlowState::Changes shown = serviceErrorChanges(*refused);
    shown.step.reset();
    emitChanges(shown);
}

}  // namespace quorvalen
