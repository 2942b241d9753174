/*
 * Asks the PulseAudio server for its sources and turns a source name into ALSA device text. The
 * server's answer arrives one source per callback, collected in a query on the caller's stack, and
 * a late or failed answer gives an empty list, not a partial one.
 */
#include "pulse_sources.h"

#include <pulse/introspect.h>

#include <chrono>

#include "pulse_query.h"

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
    if (pulse::endsList(query, eol, info))
        return;
    if (!info->name)
        return;
    PulseSource source;
    source.name = info->name;
    // A null or empty description falls back to the name, so a listed source has a text to show.
    source.description = info->description && info->description[0] ? info->description : info->name;
    source.sampleRate = info->sample_spec.rate;
    source.channels = info->sample_spec.channels;
    query.sources.push_back(std::move(source));
}

} // namespace

std::vector<PulseSource> listPulseSources()
{
    SourceQuery query;
    const bool answered = pulse::askServer(
        "pcm_gateway", kAnswerLimit, [&] { return query.done || query.failed; },
        [&](pa_context* context) { return pa_context_get_source_info_list(context, &onSource, &query); });
    if (!answered || query.failed)
        return {};
    return std::move(query.sources);
}

std::string pulseDeviceString(const std::string& sourceName)
{
    if (sourceName.empty())
        return {};
    for (const char c : sourceName) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // refused as control characters.
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return {};
    }
    return "pulse:DEVICE=\"" + sourceName + "\"";
}

} // namespace quorvalen::gateway
