/*
 * Keeps the single process-wide state object and picks the backend that calls go to, PortAudio
 * unless a test has set another. Device resolution enumerates afresh, brings the names to one form
 * and looks up the remembered names among them. It takes a ready context for granted, so
 * ensureContext() comes first.
 */
#include "gateway_state.h"

#include "gateway_testing.h"
#include "portaudio_backend.h"
#include "text.h"

#include <cmath>
#include <cstring>

namespace quorvalen::gateway {

namespace {
AudioBackend* backendOverride = nullptr;

std::optional<DeviceId> findByName(const std::vector<DeviceInfo>& devices, const char* name)
{
    if (name[0] == '\0')
        return std::nullopt;
    for (const DeviceInfo& device : devices) {
        if (device.name == name)
            return device.id;
    }
    return std::nullopt;
}
} // namespace

GatewayState& state()
{
    static GatewayState* instance = new GatewayState();
    return *instance;
}

AudioBackend& backend()
{
    return backendOverride ? *backendOverride : portAudioBackend();
}

bool ensureContext()
{
    GatewayState& s = state();
    // A failed attempt leaves the flag false, so the next call tries again.
    if (!s.contextReady)
        s.contextReady = backend().initContext();
    return s.contextReady;
}

std::string deviceNameForm(std::string_view name)
{
    std::string form = validUtf8(name);
    // Cut after the repair, because a stray byte grows to the three bytes of U+FFFD and could push
    // the name past the limit.
    form.resize(utf8PrefixLength(form, kNameBytes));
    return form;
}

bool enumerateDevices(DeviceList& out)
{
    if (!backend().enumerate(out))
        return false;
    for (auto* devices : {&out.playback, &out.capture}) {
        for (DeviceInfo& device : *devices)
            device.name = deviceNameForm(device.name);
    }
    return true;
}

bool resolveDevices(ResolvedDevices& out)
{
    out = {};
    DeviceList list;
    if (!enumerateDevices(list))
        return false;
    const GatewayState& s = state();
    out.playback = findByName(list.playback, s.selectedOutput);
    out.capture = findByName(list.capture, s.selectedInput);
    return true;
}

float clampGain(float gain)
{
    // NaN needs its own test: it compares false with both bounds and would pass through.
    if (std::isnan(gain) || gain < 0.0f)
        return 0.0f;
    return gain > 1.0f ? 1.0f : gain;
}

namespace testing {

void setBackend(AudioBackend* backend)
{
    backendOverride = backend;
}

void resetProcessState()
{
    GatewayState& s = state();
    s.duplex.gain.store(0.5f);
    s.duplex.noise = PinkNoise();
    s.playback.gain.store(0.5f);
    s.playback.missedBefore = 0;
    s.capture.droppedBlocks.store(0);
}

} // namespace testing

} // namespace quorvalen::gateway
