/*
 * Looks up a channel's routing value, giving nullopt for an absent source or a channel outside
 * that source's list.
 */
#include "screens/device_control/models/output_routing.h"

namespace quorvalen {

std::optional<int> OutputRouting::wireOf(InputSource source, int channel) const {
    const auto it = bySource.find(source);
    if (it == bySource.end() || channel < 0 || channel >= static_cast<int>(it->second.size())) return std::nullopt;
    return it->second[static_cast<size_t>(channel)];
}

}  // namespace quorvalen
