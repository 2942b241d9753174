#pragma once

#include <map>
#include <optional>
#include <vector>

#include "screens/device_control/models/input_source.h"

namespace quorvalen {

// Per input source, the routing wire value of every output channel (channel 0 first).
struct OutputRouting {
    std::map<InputSource, std::vector<int>> bySource;

    std::optional<int> wireOf(InputSource source, int channel) const;
    bool operator==(const OutputRouting& other) const = default;
};

}  // namespace quorvalen
