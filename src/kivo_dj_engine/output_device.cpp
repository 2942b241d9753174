/*
 * Asks the sound server for the name of its default sink, then for that sink's details, and sorts
 * the answer into an output kind. Both callbacks write into one SinkQuery on describeDefaultSink's
 * stack, and its flags decide which request goes out next and whether the result counts.
 */
#include "output_device.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "pulse_query.h"

namespace kivo_engine {

namespace {

constexpr std::chrono::milliseconds kAnswerLimit{1000};

struct SinkQuery {
    std::string defaultSink;
    bool serverDone = false;
    OutputDevice device;
    bool done = false;
    bool failed = false;
};

// Goes through unsigned char because tolower is undefined for the negative values a plain char can
// hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

void onServer(pa_context*, const pa_server_info* info, void* data) {
    auto& query = *static_cast<SinkQuery*>(data);
    // A null info or name leaves defaultSink empty, and the request lambda then asks for no sink.
    if (info && info->default_sink_name) query.defaultSink = info->default_sink_name;
    query.serverDone = true;
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto& query = *static_cast<SinkQuery*>(data);
    if (quorvalen::pulse::endsList(query, eol, info)) return;
    OutputDevice& device = query.device;
    device.known = true;
    device.channels = info->sample_spec.channels;
    // A missing or empty description falls back to the sink's name, then to an empty string.
    device.name = info->description && info->description[0] ? info->description : (info->name ? info->name : "");
    device.kind = outputKindOf(property(info->proplist, PA_PROP_DEVICE_BUS),
                               property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR),
                               info->active_port && info->active_port->name ? info->active_port->name : "");
}

}  // namespace

// Ignores case and tests the bus first, so a USB headset is usbInterface and not cable. A port
// named analog-output-headphones counts as cable by substring, even with no form factor.
OutputDevice::Kind outputKindOf(const std::string& bus, const std::string& formFactor, const std::string& port) {
    const std::string b = lower(bus), f = lower(formFactor), p = lower(port);
    if (b == "bluetooth") return OutputDevice::bluetoothMusic;
    if (b == "usb") return OutputDevice::usbInterface;
    if (f == "headphone" || f == "headset" || p.find("headphone") != std::string::npos) return OutputDevice::cable;
    return OutputDevice::other;
}

OutputDevice describeDefaultSink() {
    SinkQuery query;
    bool askedSink = false;
    // The server's answer first, then its default sink.
    const bool answered = quorvalen::pulse::askServer(
        "kivo_dj_engine", kAnswerLimit, [&] { return query.done || query.failed; },
        [&](pa_context* context) -> pa_operation* {
            if (!query.serverDone) return pa_context_get_server_info(context, &onServer, &query);
            if (askedSink || query.defaultSink.empty()) return nullptr;
            // Set before the request so that the lookup goes out once; later calls return nullptr.
            askedSink = true;
            return pa_context_get_sink_info_by_name(context, query.defaultSink.c_str(), &onSink, &query);
        });
    return answered && query.done && !query.failed ? query.device : OutputDevice{};
}

}  // namespace kivo_engine
