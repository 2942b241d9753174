// Context lifecycle, remembered device names, device lists, default names and the input-format probe.
#include "pcm_gateway.h"

#include "gateway_state.h"
#include "text.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace quorvalen::gateway;

namespace {

const std::vector<DeviceInfo>& devicesOfKind(const DeviceList& list, DeviceKind kind)
{
    return kind == DeviceKind::Playback ? list.playback : list.capture;
}

// Lazy context, then one enumeration.
bool enumerateWithContext(DeviceList& list)
{
    return ensureContext() && enumerateDevices(list);
}

// Writes a JSON array, "[]" when there are no devices, and returns -1 as soon as a piece does not
// fit. The id is the escaped name, not the backend's DeviceId, which means nothing outside one
// context. Manufacturer and channel count are fixed text, not read from the device.
int writeDeviceList(DeviceKind kind, char* buf, int len)
{
    DeviceList list;
    if (!buf || len < 2 || !enumerateWithContext(list))
        return -1;

    BoundedText text(buf, static_cast<std::size_t>(len));
    if (!text.append("["))
        return -1;
    std::string object;
    bool first = true;
    for (const DeviceInfo& device : devicesOfKind(list, kind)) {
        std::string name;
        appendJsonEscaped(name, device.name);
        object.clear();
        // The comma goes before each object except the first, so none trails at the end.
        object += first ? "" : ",";
        object += "{\"id\":\"" + name + "\",\"name\":\"" + name +
                  "\",\"manufacturer\":\"Unknown\",\"channelCount\":2,\"isDefault\":";
        object += device.isDefault ? "true}" : "false}";
        if (!text.append(object))
            return -1;
        first = false;
    }
    return text.append("]") ? 0 : -1;
}

// Picks the first device flagged as default, or the first in the list when none is. No devices at
// all is a success with an empty string.
int writeDefaultName(DeviceKind kind, char* out, int len)
{
    DeviceList list;
    if (!out || len <= 0 || !enumerateWithContext(list))
        return -1;
    const std::vector<DeviceInfo>& devices = devicesOfKind(list, kind);
    if (devices.empty()) {
        out[0] = '\0';
        return 0;
    }
    const DeviceInfo* chosen = &devices.front();
    for (const DeviceInfo& device : devices) {
        if (device.isDefault) {
            chosen = &device;
            break;
        }
    }
    copyTextCut(out, std::min<std::size_t>(kNameBytes + 1, static_cast<std::size_t>(len)), chosen->name);
    return 0;
}

// Null clears the choice; an empty slot means the system default to the code that opens a device.
// The slot must hold kNameBytes + 1 bytes.
void remember(char* slot, const char* name)
{
    slot[0] = '\0';
    if (name)
        copyTextCut(slot, kNameBytes + 1, deviceNameForm(name));
}

// Takes the first format whose flags equal the wanted value exactly, since shared mode is 0 and
// has no bit to test. Writes null when there is none, as in "exclusive":null.
bool appendFormatMember(BoundedText& text, const char* member, const DeviceInfo& info, unsigned flags)
{
    // The longest text, "exclusive" with two ten-digit numbers, takes 59 characters, so it fits.
    char scratch[96];
    const NativeFormat* found = nullptr;
    for (const NativeFormat& format : info.formats) {
        if (format.flags == flags) {
            found = &format;
            break;
        }
    }
    if (found)
        std::snprintf(scratch, sizeof scratch, "\"%s\":{\"sampleRate\":%u,\"channels\":%u}", member,
                      found->sampleRate, found->channels);
    else
        std::snprintf(scratch, sizeof scratch, "\"%s\":null", member);
    return text.append(scratch);
}

} // namespace

extern "C" {

int ad_init(void)
{
    return ensureContext() ? 0 : -1;
}

int ad_uninit(void)
{
    GatewayState& s = state();
    // Streams are stopped before the context they were opened in goes away. Without a ready
    // context there is nothing to undo, so a repeated call is harmless.
    if (s.contextReady) {
        stopPlayback();
        stopDuplex();
        stopCapture();
        backend().uninitContext();
        s.contextReady = false;
    }
    return 0;
}

int ad_get_input_devices(char* buf, int len)
{
    return writeDeviceList(DeviceKind::Capture, buf, len);
}

int ad_get_output_devices(char* buf, int len)
{
    return writeDeviceList(DeviceKind::Playback, buf, len);
}

int ad_get_default_input(char* out, int len)
{
    return writeDefaultName(DeviceKind::Capture, out, len);
}

int ad_get_default_output(char* out, int len)
{
    return writeDefaultName(DeviceKind::Playback, out, len);
}

// Only stores the name: it is not checked against the present devices, and a running capture keeps
// its device until the next start resolves the name.
int ad_set_input_device(const char* name)
{
    remember(state().selectedInput, name);
    return 0;
}

int ad_set_output_device(const char* name)
{
    remember(state().selectedOutput, name);
    return 0;
}

// No length is passed, so out must have room for kNameBytes + 1 bytes.
int ad_get_selected_input(char* out)
{
    copyTextCut(out, kNameBytes + 1, state().selectedInput);
    return 0;
}

int ad_get_selected_output(char* out)
{
    copyTextCut(out, kNameBytes + 1, state().selectedOutput);
    return 0;
}

int ad_get_input_format(char* buf, int len)
{
    if (!buf || len <= 0)
        return -1;
    if (!ensureContext())
        return -1;
    ResolvedDevices devices;
    if (!resolveDevices(devices))
        return -1;
    // A remembered input that is not found gives -1, so the caller never gets the default device's
    // formats in its place.
    if (state().selectedInput[0] != '\0' && !devices.capture)
        return -1;
    DeviceInfo info;
    // Asks for one device's full information, because the formats from an enumeration may be
    // incomplete. A null id selects the default capture device.
    if (!backend().deviceInfo(DeviceKind::Capture, devices.capture ? &*devices.capture : nullptr, info))
        return -1;

    BoundedText text(buf, static_cast<std::size_t>(len));
    const bool ok = text.append("{") && appendFormatMember(text, "shared", info, 0) && text.append(",") &&
                    appendFormatMember(text, "exclusive", info, kFormatFlagExclusive) && text.append("}");
    return ok ? 0 : -1;
}

} // extern "C"
