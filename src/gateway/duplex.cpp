// Duplex stream: pink noise on both outputs, both inputs and the sent noise kept in three rings.
#include "pcm_gateway.h"

#include "gateway_state.h"

#include <algorithm>
#include <limits>

using namespace quorvalen::gateway;

namespace {

// Device thread: no allocation, no lock, no wait. Each period is published to the reference ring, then the left,
// then the right one; readers that take the right ring's count from the other two rely on that order.
void duplexCallback(void* userData, void* output, const void* input, unsigned frameCount)
{
    auto& slot = *static_cast<DuplexSlot*>(userData);
    if (output) {
        auto* out = static_cast<float*>(output);
        const float gain = slot.gain.load(std::memory_order_relaxed);
        SampleRing::Writer reference(slot.reference, frameCount);
        for (unsigned i = 0; i < frameCount; ++i) {
            const float y = slot.noise.next(gain);
            out[2 * i] = y;
            out[2 * i + 1] = y;
            reference.push(y);
        }
        reference.commit();
    }
    if (input) {
        const auto* in = static_cast<const float*>(input);
        SampleRing::Writer left(slot.leftInput, frameCount);
        SampleRing::Writer right(slot.rightInput, frameCount);
        for (unsigned i = 0; i < frameCount; ++i) {
            left.push(in[2 * i]);
            right.push(in[2 * i + 1]);
        }
        left.commit();
        right.commit();
    }
}

void releaseRings(DuplexSlot& slot)
{
    slot.leftInput.release();
    slot.rightInput.release();
    slot.reference.release();
}

int readRing(SampleRing& ring, float* buf, int n)
{
    if (!state().duplex.running || !buf || n <= 0)
        return 0;
    return static_cast<int>(ring.read(buf, static_cast<std::size_t>(n)));
}

} // namespace

namespace quorvalen::gateway {

void stopDuplex()
{
    DuplexSlot& slot = state().duplex;
    if (!slot.running)
        return;
    slot.device.reset();
    releaseRings(slot);
    slot.running = false;
}

} // namespace quorvalen::gateway

extern "C" {

int ad_duplex_start(int sampleRate, int periodFrames)
{
    if (!ensureContext())
        return -1;
    DuplexSlot& slot = state().duplex;
    if (slot.running)
        return 0;
    const std::size_t capacity = sampleRate > 0 ? 2 * static_cast<std::size_t>(sampleRate) : 0;
    if (!slot.leftInput.create(capacity) || !slot.rightInput.create(capacity) || !slot.reference.create(capacity)) {
        releaseRings(slot);
        return -1;
    }

    StreamConfig config;
    config.type = StreamType::Duplex;
    config.sampleRate = static_cast<unsigned>(sampleRate);
    config.periodFrames = periodOrDefault(periodFrames);
    // Every underrun of the output adds its silence to the lag between the sent noise and the inputs, for
    // good: raised device threads underrun less on a busy machine.
    config.raisedThreads = true;
    config.shareMode = ShareMode::Shared;
    config.playbackFormat = SampleFormat::F32;
    config.playbackChannels = 2;
    config.captureFormat = SampleFormat::F32;
    config.captureChannels = 2;
    config.callback = &duplexCallback;
    config.userData = &slot;
    ResolvedDevices devices;
    resolveDevices(devices);
    config.playbackDevice = devices.playback;
    config.captureDevice = devices.capture;

    std::unique_ptr<AudioStream> device = backend().open(config);
    if (!device) {
        releaseRings(slot);
        return -1;
    }
    if (!device->start()) {
        device.reset();
        releaseRings(slot);
        return -1;
    }
    slot.device = std::move(device);
    slot.running = true;
    return 0;
}

int ad_duplex_read_input(float* buf, int n)
{
    return readRing(state().duplex.leftInput, buf, n);
}

int ad_duplex_read_input_right(float* buf, int n)
{
    return readRing(state().duplex.rightInput, buf, n);
}

int ad_duplex_read_reference(float* buf, int n)
{
    return readRing(state().duplex.reference, buf, n);
}

int ad_duplex_lost_samples(void)
{
    const DuplexSlot& slot = state().duplex;
    const std::uint64_t lost =
        std::max({slot.leftInput.discarded(), slot.rightInput.discarded(), slot.reference.discarded()});
    return static_cast<int>(std::min<std::uint64_t>(lost, std::numeric_limits<int>::max()));
}

int ad_duplex_set_volume(float gain)
{
    state().duplex.gain.store(clampGain(gain));
    return 0;
}

int ad_duplex_stop(void)
{
    stopDuplex();
    return 0;
}

} // extern "C"
