#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "screens/device_control/models/processor_snapshot.h"

namespace quorvalen {

// The JSON object of a snapshot: "master_gain_db" and "channels", keys in file order.
nlohmann::ordered_json processorSnapshotToJson(const ProcessorSnapshot& snapshot);
nlohmann::ordered_json channelStateToJson(const ChannelState& channel);

// A channel object back; none when a key is missing or of another type.
std::optional<ChannelState> channelStateFromJson(const nlohmann::ordered_json& object);
// The snapshot object back against a profile (master and channels only); none when unreadable.
std::optional<ProcessorSnapshot> processorSnapshotFromJson(const nlohmann::ordered_json& object,
                                                           const ProcessorProfile& profile);

}  // namespace quorvalen
