/*
 * Passes each impact to the one installed receiver and does nothing when none is set.
 */
#include "services/haptic_feedback.h"

namespace quorvalen {

namespace {
// Built on first use, and empty until then.
std::function<void(HapticImpact)>& receiver() {
    static std::function<void(HapticImpact)> installed;
    return installed;
}
}  // namespace

void HapticFeedback::impact(HapticImpact impact) {
    if (receiver()) receiver()(impact);
}

void HapticFeedback::setReceiverForTesting(std::function<void(HapticImpact)> replacement) {
    receiver() = std::move(replacement);
}

}  // namespace quorvalen
