#pragma once

#include <vector>

#include "screens/device_control/models/channel_state.h"
#include "screens/system_view/model/system_view_model.h"

namespace quorvalen {

// Every channel holds exactly the first one's value of the setting, cuts compared as stored (also when
// off). routing is not kept on a channel: std::invalid_argument.
bool doOutputsAgreeOn(SystemSetting setting, const std::vector<ChannelState>& channels);

}  // namespace quorvalen
