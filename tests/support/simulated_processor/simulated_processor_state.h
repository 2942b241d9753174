#pragma once

#include <QString>
#include <array>
#include <vector>

#include "screens/device_control/models/processor_profile.h"

namespace quorvalen::testing {

// One output channel as the processor holds it, in wire units.
struct SimulatedChannel {
    bool muted = false;
    int gainTenths = 0;
    int hpfHz = 20;
    QString hpfSlope = QStringLiteral("OFF");
    int lpfHz = 20000;
    QString lpfSlope = QStringLiteral("OFF");
    int delaySamples = 0;
    bool inverted = false;

    bool operator==(const SimulatedChannel& other) const = default;
};

// Everything a processor holds, in wire units. Models without an input source or routing keep the
// fields at their defaults; a model without an input equalizer has no bands.
struct SimulatedProcessorState {
    const ProcessorProfile* profile = nullptr;
    int masterTenths = 0;
    std::vector<SimulatedChannel> channels;
    int inputSourceCode = 1;
    // Routing wire value of every channel, per input-source code 0..3.
    std::array<std::vector<int>, 4> routing;
    std::vector<int> equalizer;

    // A state with distinct values in every field, so that a decoder that mixes fields up shows it.
    static SimulatedProcessorState sample(const ProcessorProfile& profile);
    // Everything at its neutral value: 0 dB, no delay, filters off, flat equalizer.
    static SimulatedProcessorState neutral(const ProcessorProfile& profile);

    bool operator==(const SimulatedProcessorState& other) const = default;
};

}  // namespace quorvalen::testing
