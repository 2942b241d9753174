#include "screens/system_view/processor/processor_adjustment.h"

#include <algorithm>
#include <stdexcept>

namespace quorvalen {

namespace {
bool sameOn(SystemSetting setting, const ChannelState& a, const ChannelState& b) {
    switch (setting) {
        case SystemSetting::gain: return a.gainDb == b.gainDb;
        case SystemSetting::highPass: return a.hpfFreqHz == b.hpfFreqHz && a.hpfSlope == b.hpfSlope;
        case SystemSetting::lowPass: return a.lpfFreqHz == b.lpfFreqHz && a.lpfSlope == b.lpfSlope;
        case SystemSetting::delay: return a.delayMs == b.delayMs;
        case SystemSetting::polarity: return a.polarityInverted == b.polarityInverted;
        case SystemSetting::mute: return a.muted == b.muted;
        case SystemSetting::routing: break;
    }
    throw std::invalid_argument("Invalid argument (setting): is not kept on a channel: see ProcessorSnapshot.routingOf");
}
}  // namespace

bool doOutputsAgreeOn(SystemSetting setting, const std::vector<ChannelState>& channels) {
    if (setting == SystemSetting::routing) sameOn(setting, {}, {});
    if (channels.empty()) return true;
    return std::all_of(channels.begin(), channels.end(),
                       [&](const ChannelState& c) { return sameOn(setting, channels.front(), c); });
}

}  // namespace quorvalen
