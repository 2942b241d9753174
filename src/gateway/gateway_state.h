// The gateway's process-wide state and the steps its exports share: the lazy context, enumeration and
// device resolution by the remembered names.
#pragma once

#include "audio_backend.h"
#include "pcm16_ring.h"
#include "pink_noise.h"
#include "sample_ring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvalen::gateway {

// Remembered names keep at most this many bytes; buffers that receive them have room for one more.
constexpr std::size_t kNameBytes = 254;

// The one form of a device name that the lists show and the remembered names are matched in: valid UTF-8
// (stray bytes as U+FFFD), at most kNameBytes bytes, cut at a character boundary.
std::string deviceNameForm(std::string_view name);

// The device callbacks read the gains without waiting for the caller's thread.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

struct CaptureSlot {
    std::unique_ptr<AudioStream> device;
    bool capturing = false;
    Pcm16Ring ring;
    std::atomic<std::int32_t> droppedBlocks{0};
};

struct DuplexSlot {
    std::unique_ptr<AudioStream> device;
    bool running = false;
    SampleRing leftInput;
    SampleRing rightInput;
    SampleRing reference;
    // Written by the caller's thread, read by the device thread.
    std::atomic<float> gain{0.5f};
    PinkNoise noise; // only the device thread while running
};

struct PlaybackSlot {
    std::unique_ptr<AudioStream> device;
    bool playing = false;
    // Changed by the caller only while no device runs.
    const std::int16_t* buffer = nullptr;
    int frames = 0;
    int position = 0;
    // Written by the caller's thread, read by the device thread.
    std::atomic<float> gain{0.5f};
    // The periods the devices of the plays before this one missed.
    std::int64_t missedBefore = 0;
};

struct GatewayState {
    bool contextReady = false;
    char selectedInput[kNameBytes + 2] = {};
    char selectedOutput[kNameBytes + 2] = {};
    CaptureSlot capture;
    DuplexSlot duplex;
    PlaybackSlot playback;
};

// Never destroyed: a device thread may still run when the process exits without ad_uninit.
GatewayState& state();
AudioBackend& backend();

// Creates the context when it is not ready; false when the backend refuses.
bool ensureContext();

struct ResolvedDevices {
    std::optional<DeviceId> playback;
    std::optional<DeviceId> capture;
};

// One enumeration through the backend, every name in its device-name form. False when it fails.
bool enumerateDevices(DeviceList& out);

// Enumerates and picks the first device of each kind whose name equals the remembered one, byte for byte.
// False when enumeration fails; an unmatched or empty name leaves that side empty (the system default).
bool resolveDevices(ResolvedDevices& out);

// Shared-mode streams run with the caller's period, or this one when it asks for none.
constexpr unsigned kDefaultPeriodFrames = 512;
inline unsigned periodOrDefault(int periodFrames)
{
    return periodFrames > 0 ? static_cast<unsigned>(periodFrames) : kDefaultPeriodFrames;
}

// Gains are clamped to 0..1; NaN counts as 0.
float clampGain(float gain);

// Stream slots, also used by ad_uninit.
void stopCapture();
void stopDuplex();
void stopPlayback();

} // namespace quorvalen::gateway
