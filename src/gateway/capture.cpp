// Exclusive PCM16 capture into a two-second ring with a dropped-block counter.
#include "pcm_gateway.h"

#include "gateway_state.h"

#include <cstring>

using namespace quorvalen::gateway;

namespace {

// Device thread. Audio already in the ring is never overwritten: what does not fit is dropped and the
// block counts once.
void captureCallback(void* userData, void*, const void* input, unsigned frameCount)
{
    auto& slot = *static_cast<CaptureSlot*>(userData);
    if (!input)
        return;
    const auto* source = static_cast<const std::int16_t*>(input);
    const unsigned channels = slot.ring.channels();
    std::size_t remaining = frameCount;
    while (remaining > 0) {
        const Pcm16Ring::Run run = slot.ring.acquireWrite(remaining);
        // A run can be shorter than asked for, hence the loop. With room for 300 of 480 frames,
        // 300 are stored, 180 are lost and the counter rises by one.
        if (run.frames == 0) {
            slot.droppedBlocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::memcpy(run.samples, source, run.frames * channels * sizeof(std::int16_t));
        slot.ring.commitWrite(run.frames);
        source += run.frames * channels;
        remaining -= run.frames;
    }
}

} // namespace

namespace quorvalen::gateway {

// The device goes first: destroying it waits until captureCallback has returned, so the ring is
// not released under a running write. The dropped-block count is left alone and stays readable
// after the stop.
void stopCapture()
{
    CaptureSlot& slot = state().capture;
    if (!slot.capturing)
        return;
    slot.device.reset();
    slot.ring.release();
    slot.capturing = false;
}

} // namespace quorvalen::gateway

extern "C" {

// Returns 0, or -1 without a context, -5 when the remembered input is not found, -4 for bad
// numbers, a failed ring or a failed start, -2 when the open is refused and -3 on a format
// mismatch. A running capture is stopped once the context is ready, so a later failure leaves none
// running.
int ad_capture_start_exclusive(int sampleRate, int channels)
{
    if (!ensureContext())
        return -1;
    stopCapture();
    CaptureSlot& slot = state().capture;

    StreamConfig config;
    config.type = StreamType::Capture;
    config.sampleRate = sampleRate > 0 ? static_cast<unsigned>(sampleRate) : 0;
    config.shareMode = ShareMode::Exclusive;
    config.captureFormat = SampleFormat::S16;
    config.captureChannels = channels > 0 ? static_cast<unsigned>(channels) : 0;
    config.callback = &captureCallback;
    config.userData = &slot;

    ResolvedDevices devices;
    resolveDevices(devices);
    // An empty capture id stands for the system default, so a remembered name without a match must
    // fail here instead of recording from another device.
    if (state().selectedInput[0] != '\0' && !devices.capture)
        return -5;
    config.captureDevice = devices.capture;

    if (sampleRate <= 0 || channels <= 0 ||
        !slot.ring.create(config.captureChannels, 2 * static_cast<std::size_t>(config.sampleRate)))
        return -4;
    slot.droppedBlocks.store(0);

    std::unique_ptr<AudioStream> device = backend().open(config);
    if (!device) {
        // capturing is still false, so stopCapture would do nothing; each failure path from here
        // on releases the ring itself, after the device.
        slot.ring.release();
        return -2;
    }
    // Asking for 48000 Hz and getting a device opened at 44100 ends in -3.
    if (device->nativeSampleRate() != config.sampleRate || device->nativeChannels() != config.captureChannels) {
        device.reset();
        slot.ring.release();
        return -3;
    }
    if (!device->start()) {
        device.reset();
        slot.ring.release();
        return -4;
    }
    slot.device = std::move(device);
    slot.capturing = true;
    return 0;
}

// Never waits: returns the frames copied, possibly 0. buf must hold maxFrames * channels samples.
int ad_capture_read_pcm16(int16_t* buf, int maxFrames)
{
    CaptureSlot& slot = state().capture;
    if (!slot.capturing || !buf || maxFrames <= 0)
        return 0;
    const unsigned channels = slot.ring.channels();
    std::size_t copied = 0;
    const auto wanted = static_cast<std::size_t>(maxFrames);
    while (copied < wanted) {
        const Pcm16Ring::Run run = slot.ring.acquireRead(wanted - copied);
        if (run.frames == 0)
            break;
        std::memcpy(buf + copied * channels, run.samples, run.frames * channels * sizeof(std::int16_t));
        slot.ring.commitRead(run.frames);
        copied += run.frames;
    }
    return static_cast<int>(copied);
}

int ad_capture_dropped_blocks(void)
{
    return state().capture.droppedBlocks.load();
}

int ad_capture_stop(void)
{
    stopCapture();
    return 0;
}

} // extern "C"
