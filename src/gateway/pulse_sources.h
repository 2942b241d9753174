// The sound server's capture sources on Linux: what the system's recorder names an input by (its
// description) next to what opens it (its name) and its own format.
#pragma once

#include <string>
#include <vector>

namespace quorvalen::gateway {

struct PulseSource {
    std::string name;        // the server's source name, which opens it
    std::string description; // the name the desktop and the recorder show
    unsigned sampleRate = 0;
    unsigned channels = 0;
};

// The sources of the running server (PULSE_SERVER or the user's own); empty when none answers within a
// second. Starts no server.
std::vector<PulseSource> listPulseSources();

// The ALSA device text that opens the source through the server's ALSA plug-in, or empty for a name
// that cannot stand inside a quoted ALSA argument.
std::string pulseDeviceString(const std::string& sourceName);

} // namespace quorvalen::gateway
