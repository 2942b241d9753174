#pragma once

// CTest hands a sound test one of the "pulse" resources (RESOURCE_GROUPS pulse:1) through its environment; the test
// process then talks to that private server instead of the first one, so sound tests run side by side, each alone
// on its server. Without an allocation (a test run by hand) the inherited server stays.

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace quorvalen::test {

inline void usePulseServerOfResourceGroup() {
    const char* servers = std::getenv("QUORVALEN_PULSE_SERVERS");
    if (servers == nullptr || *servers == '\0') {
        return;
    }
    const char* groupCount = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    const int count = groupCount == nullptr ? 0 : std::atoi(groupCount);
    bool playsSound = false;
    for (int group = 0; group < count && !playsSound; ++group) {
        const std::string prefix = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
        const char* types = std::getenv(prefix.c_str());
        if (types == nullptr || std::string(types).find("pulse") == std::string::npos) {
            continue;
        }
        // "id:<id>,slots:1"; the ids are the server folders' numbers.
        playsSound = true;
        const char* allocation = std::getenv((prefix + "_PULSE").c_str());
        if (allocation == nullptr) {
            return;
        }
        const std::string text(allocation);
        const auto start = text.find("id:");
        if (start == std::string::npos) {
            return;
        }
        const auto end = text.find(',', start);
        const std::string id = text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
        if (id.empty() || id.size() > 3) {
            return;
        }
        for (char c : id) {
            if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
                return;
            }
        }
        const std::string folder = std::string(servers) + "/" + id;
        setenv("PULSE_SERVER", ("unix:" + folder + "/runtime/native").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (folder + "/runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", (folder + "/state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    }
    // The other tests of the run yield the processor to those that play and record in real time.
    if (!playsSound) {
        (void)nice(10);
    }
}

}  // namespace quorvalen::test
