// The seam between the gateway's logic and the audio I/O library. Production uses PortAudio; the tests
// and benchmarks drive a scripted backend through the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvalen::gateway {

enum class DeviceKind { Playback, Capture };
enum class SampleFormat { Unknown, S16, F32 };
enum class ShareMode { Shared, Exclusive };
enum class StreamType { Capture, Playback, Duplex };

// Flags of a native format: 0 for a shared-mode format, this bit for one usable in exclusive mode.
constexpr unsigned kFormatFlagExclusive = 2;

struct NativeFormat {
    SampleFormat format = SampleFormat::Unknown;
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned flags = 0;
};

// Opaque to the gateway; meaningful only to the backend that produced it, within one context.
struct DeviceId {
    std::int64_t value = -1;
    friend bool operator==(DeviceId, DeviceId) = default;
};

struct DeviceInfo {
    DeviceId id;
    std::string name; // as the system gives it; the gateway makes it valid UTF-8 and cuts it
    bool isDefault = false;
    std::vector<NativeFormat> formats;
};

// Playback devices first, then capture devices, as one enumeration delivers them.
struct DeviceList {
    std::vector<DeviceInfo> playback;
    std::vector<DeviceInfo> capture;
};

// Runs on the backend's device thread. Interleaved buffers; either may be null.
using DataCallback = void (*)(void* userData, void* output, const void* input, unsigned frameCount);

struct StreamConfig {
    StreamType type = StreamType::Capture;
    unsigned sampleRate = 0;
    unsigned periodFrames = 0; // 0: the backend's default
    // The stream's device threads run above the process's others, where the system allows it.
    bool raisedThreads = false;
    ShareMode shareMode = ShareMode::Shared;
    SampleFormat playbackFormat = SampleFormat::F32;
    unsigned playbackChannels = 0;
    std::optional<DeviceId> playbackDevice; // empty: the system default
    SampleFormat captureFormat = SampleFormat::F32;
    unsigned captureChannels = 0;
    std::optional<DeviceId> captureDevice; // empty: the system default
    DataCallback callback = nullptr;
    void* userData = nullptr;
};

// An opened device. Destroying it stops the device and waits until its callback has returned.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual bool start() = 0;
    // The device's own format as opened, before any conversion (capture side for capture streams).
    virtual unsigned nativeSampleRate() const = 0;
    virtual unsigned nativeChannels() const = 0;
    // The periods the output went without (its callback came too late), since the stream opened.
    virtual std::int64_t missedPeriods() const = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool initContext() = 0;
    virtual void uninitContext() = 0;
    // Fills names, default flags and ids; formats may be left incomplete (deviceInfo has them all).
    virtual bool enumerate(DeviceList& out) = 0;
    // Full information of one device, or of the default device of that kind when id is null.
    virtual bool deviceInfo(DeviceKind kind, const DeviceId* id, DeviceInfo& out) = 0;
    // Null when the device cannot be opened with this configuration (exclusive mode refused included).
    virtual std::unique_ptr<AudioStream> open(const StreamConfig& config) = 0;
};

} // namespace quorvalen::gateway
