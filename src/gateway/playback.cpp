// Looped playback of a caller-owned interleaved stereo PCM16 buffer with a gain.
#include "pcm_gateway.h"

#include "gateway_state.h"

#include <algorithm>
#include <climits>

using namespace quorvalen::gateway;

namespace {

// Maps -32768 to -1.0 and 32767 to just under 1.0.
constexpr float kPcm16Scale = 1.0f / 32768.0f;

// Device thread: two loads, two conversions and four multiplications a frame.
void playbackCallback(void* userData, void* output, const void*, unsigned frameCount)
{
    auto& slot = *static_cast<PlaybackSlot*>(userData);
    if (!output || !slot.buffer || slot.frames <= 0)
        return;
    auto* out = static_cast<float*>(output);
    const float gain = slot.gain.load(std::memory_order_relaxed);
    // Works on a local copy and stores it back at the end, so the next period carries on where
    // this one stopped. With 3 frames in the buffer and a period of 4, position runs 0, 1, 2, 0
    // and is left at 1.
    int position = slot.position;
    for (unsigned i = 0; i < frameCount; ++i) {
        out[2 * i] = static_cast<float>(slot.buffer[2 * position]) * kPcm16Scale * gain;
        out[2 * i + 1] = static_cast<float>(slot.buffer[2 * position + 1]) * kPcm16Scale * gain;
        if (++position == slot.frames)
            position = 0;
    }
    slot.position = position;
}

void forgetBuffer(PlaybackSlot& slot)
{
    slot.buffer = nullptr;
    slot.frames = 0;
    slot.position = 0;
}

} // namespace

namespace quorvalen::gateway {

void stopPlayback()
{
    PlaybackSlot& slot = state().playback;
    if (slot.playing) {
        // The stream's own count goes with it, so add it to the total before the reset. The reset
        // comes before the buffer is forgotten, because the callback reads the slot until the
        // device is gone.
        slot.missedBefore += slot.device->missedPeriods();
        slot.device.reset();
        slot.playing = false;
    }
    forgetBuffer(slot);
}

} // namespace quorvalen::gateway

extern "C" {

int ad_playback_start_pcm16_stereo(const int16_t* pcm, int frames, int sampleRate, int periodFrames)
{
    if (!pcm || frames <= 0 || sampleRate <= 0)
        return -2;
    if (!ensureContext())
        return -1;
    PlaybackSlot& slot = state().playback;
    // While a stream plays, its callback owns the position, so a second start reports success and
    // keeps the running buffer.
    if (slot.playing)
        return 0;
    // Filled in before the stream opens, since the callback may run as soon as start() is called,
    // even before it returns.
    slot.buffer = pcm;
    slot.frames = frames;
    slot.position = 0;

    StreamConfig config;
    config.type = StreamType::Playback;
    config.sampleRate = static_cast<unsigned>(sampleRate);
    config.periodFrames = periodOrDefault(periodFrames);
    // An underrun is a gap in what the lab's generator plays: raised device threads underrun less on a busy machine.
    config.raisedThreads = true;
    config.shareMode = ShareMode::Shared;
    config.playbackFormat = SampleFormat::F32;
    config.playbackChannels = 2;
    config.callback = &playbackCallback;
    config.userData = &slot;
    ResolvedDevices devices;
    if (!resolveDevices(devices)) {
        forgetBuffer(slot);
        return -3;
    }
    config.playbackDevice = devices.playback;

    std::unique_ptr<AudioStream> device = backend().open(config);
    if (!device) {
        forgetBuffer(slot);
        return -3;
    }
    if (!device->start()) {
        // The stream goes first, so that no callback can see the buffer being cleared.
        device.reset();
        forgetBuffer(slot);
        return -4;
    }
    slot.device = std::move(device);
    slot.playing = true;
    return 0;
}

int ad_playback_set_volume(float gain)
{
    state().playback.gain.store(clampGain(gain));
    return 0;
}

int ad_playback_stop(void)
{
    stopPlayback();
    return 0;
}

int ad_playback_missed_periods(void)
{
    const PlaybackSlot& slot = state().playback;
    // Earlier plays plus the running one; the sum is 64-bit and is capped only on return.
    const std::int64_t missed = slot.missedBefore + (slot.device ? slot.device->missedPeriods() : 0);
    return static_cast<int>(std::min<std::int64_t>(missed, INT_MAX));
}

} // extern "C"
