#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/alignment_frames.h"

namespace quorvalen {

// The curve the demo engine shows for the item at `index` of a round (the number of captures stored so
// far): that snapshot of the service's demo payload, capturable, mean coherence 0.97; none when the
// payload has no object there.
std::optional<AlignmentTfFrame> demoTargetFor(const nlohmann::json& demoPayload, int index);

}  // namespace quorvalen
