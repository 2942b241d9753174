#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ffi/audio_devices_bindings.h"
#include "ffi/audio_devices_ffi_service.h"

namespace quorvalen::testing {

// A gateway library in process: its exports read and write this state. One at a time.
struct FakeGateway {
    int initResult = 0;
    int initCalls = 0;
    int uninitCalls = 0;
    std::string inputJson = "[]";
    std::string outputJson = "[]";
    int listResult = 0;
    std::string defaultInput;
    std::string defaultOutput;
    std::string inputFormatJson = R"({"shared":{"sampleRate":48000,"channels":2},"exclusive":null})";
    int setDeviceResult = 0;
    std::vector<std::string> inputSelections;
    std::vector<std::string> outputSelections;
    std::set<int> acceptedRates{48000};
    std::vector<std::pair<int, int>> captureStarts;  // rate, channels
    bool capturing = false;
    int captureStops = 0;
    std::deque<std::vector<std::int16_t>> pendingReads;  // interleaved stereo, one entry per read call
    int readCalls = 0;
    int readMaxFrames = 0;
    int droppedBlocks = 0;
    int playbackStartResult = 0;
    int playbackStopResult = 0;
    int playbackVolumeResult = 0;
    bool playing = false;
    int playbackStarts = 0;
    int playbackStops = 0;
    const std::int16_t* playbackBuffer = nullptr;
    std::vector<std::int16_t> playbackCopy;  // what the buffer held at start
    int playbackFrames = 0;
    int playbackRate = 0;
    int playbackPeriod = 0;
    std::vector<float> volumes;
    int duplexStartResult = 0;
    std::vector<std::pair<int, int>> duplexStarts;  // rate, period
    bool duplexRunning = false;
    int duplexStops = 0;
    std::deque<float> duplexLeft, duplexRight, duplexReference;  // what each ring holds
    std::vector<float> duplexVolumes;
    int duplexLost = 0;
    int playbackMissed = 0;
    std::set<std::string> missingExports;
    std::map<std::string, int> lookups;

    FakeGateway();
    ~FakeGateway();
    static FakeGateway& current();

    AudioDevicesBindings::SymbolLookup lookup();
    // A service whose loader binds this fake.
    std::unique_ptr<AudioDevicesFfiService> service();
    std::unique_ptr<AudioDevicesFfiService> initializedService();
};

}  // namespace quorvalen::testing
