#include "output_device.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>
#include <chrono>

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
    if (info && info->default_sink_name) query.defaultSink = info->default_sink_name;
    query.serverDone = true;
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto& query = *static_cast<SinkQuery*>(data);
    if (eol < 0) {
        query.failed = true;
        return;
    }
    if (eol > 0 || !info) {
        query.done = true;
        return;
    }
    OutputDevice& device = query.device;
    device.known = true;
    device.channels = info->sample_spec.channels;
    device.name = info->description && info->description[0] ? info->description : (info->name ? info->name : "");
    device.kind = outputKindOf(property(info->proplist, PA_PROP_DEVICE_BUS),
                               property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR),
                               info->active_port && info->active_port->name ? info->active_port->name : "");
}

}  // namespace

OutputDevice::Kind outputKindOf(const std::string& bus, const std::string& formFactor, const std::string& port) {
    const std::string b = lower(bus), f = lower(formFactor), p = lower(port);
    if (b == "bluetooth") return OutputDevice::bluetoothMusic;
    if (b == "usb") return OutputDevice::usbInterface;
    if (f == "headphone" || f == "headset" || p.find("headphone") != std::string::npos) return OutputDevice::cable;
    return OutputDevice::other;
}

OutputDevice describeDefaultSink() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kivo_dj_engine");
    SinkQuery query;
    pa_operation* operation = nullptr;
    bool askedSink = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
        while (!query.done && !query.failed) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !operation) {
                operation = pa_context_get_server_info(context, &onServer, &query);
                if (!operation) break;
            }
            if (query.serverDone && !askedSink) {
                // The server's answer is in: ask for its default sink next.
                askedSink = true;
                pa_operation_unref(operation);
                operation = pa_context_get_sink_info_by_name(context, query.defaultSink.c_str(), &onSink, &query);
                if (!operation || query.defaultSink.empty()) break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    if (operation) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return query.done && !query.failed ? query.device : OutputDevice{};
}

}  // namespace kivo_engine
