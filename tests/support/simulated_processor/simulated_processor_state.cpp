/*
 * Builds ready-made processor states for a given profile. neutral() sizes the channel, routing and
 * equalizer vectors from the profile, and sample() starts from that result and overwrites the
 * values by index. The state keeps a pointer to the profile, so the profile must outlive it.
 */
#include "support/simulated_processor/simulated_processor_state.h"

namespace quorvalen::testing {

SimulatedProcessorState SimulatedProcessorState::neutral(const ProcessorProfile& profile) {
    SimulatedProcessorState state;
    state.profile = &profile;
    state.masterTenths = 0;
    state.channels.assign(static_cast<size_t>(profile.channels), SimulatedChannel{});
    state.inputSourceCode = 1;
    // Without routing the four vectors stay empty.
    if (profile.hasRouting())
        for (auto& wires : state.routing) wires.assign(static_cast<size_t>(profile.channels), 6);
    if (profile.inputEqualizer) state.equalizer.assign(static_cast<size_t>(profile.inputEqualizer->bandCount()), 0);
    return state;
}

SimulatedProcessorState SimulatedProcessorState::sample(const ProcessorProfile& profile) {
    SimulatedProcessorState state = neutral(profile);
    state.masterTenths = -200;
    const auto& slopes = profile.slopes;
    for (int i = 0; i < profile.channels; ++i) {
        SimulatedChannel& c = state.channels[static_cast<size_t>(i)];
        c.muted = i % 3 == 1;
        // Runs from -90 to 29 tenths: channel 4 gives 148 % 120 - 90 = -62.
        c.gainTenths = (i * 37) % 120 - 90;
        c.hpfHz = 20 + i * 15;
        c.hpfSlope = slopes[static_cast<size_t>(i) % slopes.size()].wire();
        // Stays positive up to channel index 15, which gets 500 Hz.
        c.lpfHz = 20000 - i * 1300;
        c.lpfSlope = slopes[static_cast<size_t>(i + 7) % slopes.size()].wire();
        c.delaySamples = (i * 71) % 836;
        c.inverted = i % 2 == 1;
    }
    if (profile.hasRouting()) {
        for (int code = 0; code < 4; ++code) {
            InputSource source = *inputSourceFromCode(code);
            const std::vector<RoutingChoice> choices = profile.routingChoicesFor(source);
            // Adding the code shifts the choices, so one channel's wiring can differ between
            // sources.
            for (int i = 0; i < profile.channels; ++i)
                state.routing[static_cast<size_t>(code)][static_cast<size_t>(i)] =
                    choices[static_cast<size_t>(i + code) % choices.size()].wire;
        }
    }
    state.inputSourceCode = profile.hasInputSource ? 2 : 1;
    // Spreads the bands over -120 to 120: band 5 gives 265 % 241 - 120 = -96.
    for (size_t b = 0; b < state.equalizer.size(); ++b) state.equalizer[b] = static_cast<int>((b * 53) % 241) - 120;
    return state;
}

}  // namespace quorvalen::testing
