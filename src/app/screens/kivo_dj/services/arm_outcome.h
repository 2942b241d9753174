#pragma once

#include <optional>

#include "screens/kivo_dj/models/kivo_enums.h"
#include "screens/kivo_dj/services/sound_gate_outcome.h"

namespace quorvalen {

// The answer to arming the automatic transition; the gate's outcome only for refusedByGate.
struct ArmOutcome {
    ArmStatus status = ArmStatus::armed;
    std::optional<SoundGateOutcome> gate;

    static ArmOutcome refusedCancelled() { return {ArmStatus::refusedCancelled, std::nullopt}; }
    friend bool operator==(const ArmOutcome&, const ArmOutcome&) = default;
};

}  // namespace quorvalen
