#pragma once

// What the engine tests on the private PulseAudio server share: the server's presence, its commands,
// the null sink as the test script makes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine_rig.h"

namespace kivo_engine_test {

inline bool pulseHere() {
    const char* pulse = std::getenv("QUORVALEN_PULSE");
    return pulse && std::string(pulse) == "1";
}

#define SKIP_WITHOUT_PULSE() \
    if (!pulseHere()) GTEST_SKIP() << "needs the PulseAudio server of test.sh (QUORVALEN_PULSE=1)"

// The median over 100 ms blocks of a level: a block the loaded machine's sound server left silent does not
// move it.
template <typename Level>
double medianOfBlocks(const std::vector<float>& frames, Level level, int channels = 2) {
    const std::size_t block = kRate / 10;
    std::vector<double> levels;
    for (std::size_t at = 0; at + block <= frames.size() / std::size_t(channels); at += block)
        levels.push_back(level(at, at + block));
    std::sort(levels.begin(), levels.end());
    return levels.empty() ? -400 : levels[levels.size() / 2];
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) out += line;
        ::pclose(p);
    }
    return out;
}


// The private server's null sink as the test script makes it, after a test took it away.
inline void restoreNullSink() {
    if (shell("pactl list short sinks").find("quorvalen_null") == std::string::npos)
        shell("pactl load-module module-null-sink sink_name=quorvalen_null rate=48000 channels=2 norewinds=1 "
              "sink_properties=device.description=Quorvalen_Null_Output");
    if (shell("pactl list short sources").find("quorvalen_input") == std::string::npos)
        shell("pactl load-module module-remap-source master=quorvalen_null.monitor source_name=quorvalen_input "
              "source_properties=device.description=Quorvalen_Input");
    shell("pactl set-default-sink quorvalen_null");
    shell("pactl set-default-source quorvalen_null.monitor");
}

}  // namespace kivo_engine_test
