#include "pulse_sources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>

namespace quorvalen::gateway {

namespace {

constexpr std::chrono::milliseconds kAnswerLimit{1000};

struct SourceQuery {
    std::vector<PulseSource> sources;
    bool done = false;
    bool failed = false;
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* userData)
{
    auto& query = *static_cast<SourceQuery*>(userData);
    if (eol < 0) {
        query.failed = true;
        return;
    }
    if (eol > 0 || !info) {
        query.done = true;
        return;
    }
    if (!info->name)
        return;
    PulseSource source;
    source.name = info->name;
    source.description = info->description && info->description[0] ? info->description : info->name;
    source.sampleRate = info->sample_spec.rate;
    source.channels = info->sample_spec.channels;
    query.sources.push_back(std::move(source));
}

} // namespace

std::vector<PulseSource> listPulseSources()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "pcm_gateway");
    SourceQuery query;
    pa_operation* operation = nullptr;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
        while (!query.done && !query.failed) {
            const pa_context_state_t contextState = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(contextState)) {
                query.failed = true;
                break;
            }
            if (contextState == PA_CONTEXT_READY && !operation) {
                operation = pa_context_get_source_info_list(context, &onSource, &query);
                if (!operation) {
                    query.failed = true;
                    break;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
                query.failed = true;
                break;
            }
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
    if (query.failed)
        return {};
    return std::move(query.sources);
}

std::string pulseDeviceString(const std::string& sourceName)
{
    if (sourceName.empty())
        return {};
    for (const char c : sourceName) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return {};
    }
    return "pulse:DEVICE=\"" + sourceName + "\"";
}

} // namespace quorvalen::gateway
