/*
 * Sends a completed measuring round to the alignment service and turns the answer into the next
 * flow state. The payload comes from the captures held in the state, or once from a waiting demo
 * payload. An accepted round goes to deriveStep; a refusal asks for label confirmation, triggers a
 * resync, or returns to measuring with its message. Confirming the labels runs the same path again
 * with the mismatch allowed. After the wait for the service, the alive token is tested before any
 * member is used.
 */
#include <chrono>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/controller/alignment_service_errors.h"
#include "screens/ai_alignment/models/measurement_payload.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

bool AiAlignmentController::completedRoundWaits() const {
    if (state_.step != AiAlignmentStep::measuring || !state_.isRoundComplete() ||
        state_.capture.phase != CapturePhase::idle) {
        return false;
    }
    if (redoRequestsInFlight_ > 0) return false;
    // The hook may be unset or return no slot; both count as nothing left to store. Only a slot
    // that is not done holds the round back.
    const std::optional<AsyncSlot<Nothing>> storing = liveCapture_.storing ? liveCapture_.storing() : std::nullopt;
    return !storing || storing->isDone();
}

// With the mismatch allowed, a repeated mismatch refusal does not ask again: it falls through to
// the status checks like any other refusal.
QCoro::Task<void> AiAlignmentController::confirmLabelMismatch() {
    if (awaitsProcessor(tie_)) co_return;
    auto sending = submitMeasurements(true);
    co_await std::move(sending);
}

QCoro::Task<void> AiAlignmentController::submitMeasurements(bool allowLabelMismatch) {
    // Lives in the coroutine frame, so it can be tested after a suspension without reaching
    // through a controller that may be gone.
    std::weak_ptr<bool> alive = alive_;
    if (!state_.session) co_return;
    const auto reference = state_.probeCaptures.constFind(ProbeTake::reference);
    const auto flipped = state_.probeCaptures.constFind(ProbeTake::flipped);
    // Both takes must share exactly the same delay, with no tolerance: 0.010 against 0.012
    // restarts the measurement. If either take is absent, nothing is compared.
    if (reference != state_.probeCaptures.cend() && flipped != state_.probeCaptures.cend() &&
        reference->appliedDelaySeconds != flipped->appliedDelaySeconds) {
        beginMeasurement(state_.measurementPurpose);
        emitChanges({.errorMessage = currentL10n().alignReferenceChanged()});
        co_return;
    }
    emitChanges({.step = AiAlignmentStep::submitting,
                 .busy = true,
                 .needsLabelConfirmation = false,
                 .clearError = true});

    nlohmann::ordered_json payload;
    // The demo payload serves a single submission; unless it is set again, a later send is built
    // from the state below.
    if (state_.isDemo && demoPayload_) {
        payload = *demoPayload_;
        demoPayload_.reset();
    } else {
        const AlignmentAudioEngine* engine = activeEngine();
        MeasurementSubmission submission{
            .purpose = state_.measurementPurpose,
            .wayCaptures = wayCapturesInOrder(state_),
            .probe = probeForSubmission(state_),
            .summed = state_.summedCapture,
            .sampleRate = engine ? engine->sampleRate() : 0,
            .referenceSource = engine ? engine->referenceSource() : QString(),
            .microphone = state_.mic.isKnown() ? std::optional<MicSelection>(state_.mic) : std::nullopt,
            .allowLabelMismatch = allowLabelMismatch,
            .createdAt = std::chrono::system_clock::now(),
        };
        payload = buildSubmissionPayload(submission);
    }

    const std::optional<QString> noted = sessionId();
    // Failures are copied out of the handlers because co_await is not allowed inside a catch
    // block, and the 409 branch has to await.
    std::optional<AiApiException> refused;
    std::optional<QString> unreadable;
    try {
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto sending = service->submitMeasurements(*noted, std::move(payload));
        AlignmentSessionView view = co_await std::move(sending);
        if (alive.expired() || !stillServes(noted)) co_return;
        deriveStep(view);
        co_return;
    } catch (const AiApiException& error) {
        refused = error;
    } catch (const std::exception& error) {
        unreadable = QString::fromUtf8(error.what());
    }
    if (alive.expired()) co_return;
    if (unreadable) {
        // The round stays complete: "Next" sends it again.
        if (stillServes(noted))
            emitChanges({.step = AiAlignmentStep::measuring, .busy = false, .errorMessage = unreadableAnswerText(*unreadable)});
        co_return;
    }
    // A refusal is certain to be present here: success returned inside the try and an unreadable
    // answer returned above. Testing the mismatch before the status makes it ask for confirmation
    // even if it arrives as a 409.
    if (refused->isLabelMismatch() && !allowLabelMismatch) {
        emitChanges({.step = AiAlignmentStep::measuring,
                     .busy = false,
                     .errorMessage = serviceMessagesOf(*refused).join(QLatin1Char('\n')),
                     .needsLabelConfirmation = true});
        co_return;
    }
    if (refused->statusCode() == 409) {
        auto reading = resync();
        co_await std::move(reading);
        co_return;
    }
    if (!stillServes(noted)) co_return;
    AiAlignmentFlowState::Changes shown = serviceErrorChanges(*refused);
    // Set after the service's own changes, so the flow leaves submitting whatever step they carry.
    shown.step = AiAlignmentStep::measuring;
    emitChanges(shown);
}

}  // namespace quorvalen
