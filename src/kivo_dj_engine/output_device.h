#pragma once

#include <string>

namespace kivo_engine {

// What the sound server says of the sink the default output plays into. PortAudio reaches it
// through ALSA's pulse plug-in, which takes any channel count, so the sink itself is asked.
struct OutputDevice {
    // In the desk's output kind order.
    enum Kind : int { bluetoothMusic = 0, cable = 3, usbInterface = 4, other = 6 };

    bool known = false;
    Kind kind = other;
    int channels = 0;
    std::string name;
};

// Asks the PulseAudio (or PipeWire) server for its default sink, within a second; not known without one.
OutputDevice describeDefaultSink();

// The kind from the sink's bus, form factor and active port (tests give them directly).
OutputDevice::Kind outputKindOf(const std::string& bus, const std::string& formFactor, const std::string& port);

}  // namespace kivo_engine
