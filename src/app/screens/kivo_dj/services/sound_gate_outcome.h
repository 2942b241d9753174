#pragma once

namespace quorvalen {

// The sound gate's answer. Callers map outcomes by their index: keep the order.
enum class SoundGateOutcome { allowed, blockedByMeasurement, needsConfirmation, blockedAfterDrop, sessionFailed };

}  // namespace quorvalen
