// A backend whose devices, failures and device callbacks are scripted by a test or benchmark.
#pragma once

#include "audio_backend.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvalen::gateway::testing {

struct ScriptedDevice {
    std::string name;
    bool isDefault = false;
    std::vector<NativeFormat> formats;
};

class ScriptedStream;

class ScriptedBackend final : public AudioBackend {
public:
    ScriptedBackend() = default;
    ~ScriptedBackend() override;
    ScriptedBackend(const ScriptedBackend&) = delete;
    ScriptedBackend& operator=(const ScriptedBackend&) = delete;

    // The machine's devices; a device's id is its index in its list.
    std::vector<ScriptedDevice> playback;
    std::vector<ScriptedDevice> capture;

    // Failures.
    bool failInit = false;
    bool failEnumerate = false;
    bool failDeviceInfo = false;
    bool refuseExclusive = false;
    bool failOpen = false;
    bool failStart = false;
    // What an opened device reports as its own format; empty: exactly what was asked.
    std::optional<unsigned> nativeSampleRate;
    std::optional<unsigned> nativeChannels;

    // What happened.
    int initCalls = 0;
    int uninitCalls = 0;
    bool contextAlive = false;
    std::vector<StreamConfig> openRequests;

    // The newest device of that type that is open, or null.
    ScriptedStream* liveStream(StreamType type) const;
    int liveStreamCount() const { return static_cast<int>(live_.size()); }

    bool initContext() override;
    void uninitContext() override;
    bool enumerate(DeviceList& out) override;
    bool deviceInfo(DeviceKind kind, const DeviceId* id, DeviceInfo& out) override;
    std::unique_ptr<AudioStream> open(const StreamConfig& config) override;

private:
    friend class ScriptedStream;
    std::vector<ScriptedStream*> live_;
};

class ScriptedStream final : public AudioStream {
public:
    ScriptedStream(ScriptedBackend& backend, const StreamConfig& config);
    ~ScriptedStream() override;
    ScriptedStream(const ScriptedStream&) = delete;
    ScriptedStream& operator=(const ScriptedStream&) = delete;

    const StreamConfig& config() const { return config_; }
    bool started() const { return started_; }

    // One device callback, as the device thread would run it; late: the output went without the period before.
    void run(void* output, const void* input, unsigned frames, bool late = false);

    bool start() override;
    unsigned nativeSampleRate() const override;
    unsigned nativeChannels() const override;
    std::int64_t missedPeriods() const override { return missed_; }

private:
    friend class ScriptedBackend;
    ScriptedBackend* backend_;
    StreamConfig config_;
    bool started_ = false;
    std::int64_t missed_ = 0;
};

} // namespace quorvalen::gateway::testing
