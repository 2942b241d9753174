#include "core/async/detach.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/models/demo_target.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

QCoro::Task<void> AiAlignmentController::prepareDemoMeasurement(QString purpose) {
    std::weak_ptr<bool> alive = alive_;
    emitChanges({.step = AiAlignmentStep::submitting, .measurementPurpose = purpose, .busy = true, .clearError = true});
    if (!state_.session) co_return;
    const std::optional<QString> noted = sessionId();
    std::optional<AiApiException> refused;
    try {
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto fetching = service->getDemoPayload(*noted, purpose);
        nlohmann::json payload = co_await std::move(fetching);
        if (alive.expired()) co_return;
        demoPayload_ = std::move(payload);
        if (!stillServes(noted)) co_return;
        emitChanges({.busy = false});
        beginMeasurement(purpose);
        co_return;
    } catch (const AiApiException& error) {
        refused = error;
    }
    if (alive.expired() || !stillServes(noted)) co_return;
    if (refused->statusCode() == 409) {
        auto reading = resync();
        co_await std::move(reading);
        co_return;
    }
    reportServiceError(*refused);
}

std::optional<AlignmentTfFrame> AiAlignmentController::demoTargetFor(int index) const {
    if (!demoPayload_) return std::nullopt;
    return quorvalen::demoTargetFor(*demoPayload_, index);
}

void AiAlignmentController::openRoundOf(const QString& purpose) {
    if (!state_.isDemo) {
        beginMeasurement(purpose);
        return;
    }
    detach(prepareDemoMeasurement(purpose), "alignment_demo_round");
}

}  // namespace quorvalen
