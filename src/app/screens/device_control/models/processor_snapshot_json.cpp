/*
 * Writes a snapshot's master gain and channels as JSON and reads them back, all or nothing. Small
 * helpers fetch each field and give none when it is missing or of the wrong type; one bad field
 * rejects its channel, and one bad channel rejects the snapshot. Input source and routing are not
 * written, so a snapshot read back has neither.
 */
#include "screens/device_control/models/processor_snapshot_json.h"

#include <cstddef>
#include <vector>

namespace quorvalen {

using nlohmann::ordered_json;

// The object keeps its keys in the order they are added, so moving a line here changes the layout
// of the output. Slopes are stored as their wire text.
ordered_json channelStateToJson(const ChannelState& c) {
    ordered_json o = ordered_json::object();
    o["index"] = c.index;
    o["muted"] = c.muted;
    o["gain_db"] = c.gainDb;
    o["hpf_hz"] = c.hpfFreqHz;
    o["hpf_slope"] = c.hpfSlope.wire().toStdString();
    o["lpf_hz"] = c.lpfFreqHz;
    o["lpf_slope"] = c.lpfSlope.wire().toStdString();
    o["delay_ms"] = c.delayMs;
    o["polarity_inverted"] = c.polarityInverted;
    return o;
}

ordered_json processorSnapshotToJson(const ProcessorSnapshot& snapshot) {
    ordered_json o = ordered_json::object();
    o["master_gain_db"] = snapshot.masterGainDb();
    ordered_json channels = ordered_json::array();
    for (const ChannelState& c : snapshot.channels()) channels.push_back(channelStateToJson(c));
    o["channels"] = std::move(channels);
    return o;
}

namespace {

// Whole and fractional numbers both pass, so a gain written as -6 reads like -6.0.
std::optional<double> numberAt(const ordered_json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Only true and false pass; 0 and 1 are numbers and give none.
std::optional<bool> boolAt(const ordered_json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<QString> textAt(const ordered_json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<ChannelState> channelStateFromJson(const ordered_json& o) {
    if (!o.is_object()) return std::nullopt;
    const auto index = o.find("index");
    // Stricter than numberAt: 2 is accepted as an index, 2.0 is not.
    if (index == o.end() || !index->is_number_integer()) return std::nullopt;
    const auto muted = boolAt(o, "muted");
    const auto gain = numberAt(o, "gain_db");
    const auto hpf = numberAt(o, "hpf_hz");
    const auto hpfSlope = textAt(o, "hpf_slope");
    const auto lpf = numberAt(o, "lpf_hz");
    const auto lpfSlope = textAt(o, "lpf_slope");
    const auto delay = numberAt(o, "delay_ms");
    const auto inverted = boolAt(o, "polarity_inverted");
    if (!muted || !gain || !hpf || !hpfSlope || !lpf || !lpfSlope || !delay || !inverted) return std::nullopt;
    ChannelState c;
    c.index = index->get<int>();
    c.muted = *muted;
    c.gainDb = *gain;
    c.hpfFreqHz = *hpf;
    // The text is taken as stored, without matching it to a profile, so writing the channel again
    // gives the same text.
    c.hpfSlope = Slope(*hpfSlope);
    c.lpfFreqHz = *lpf;
    c.lpfSlope = Slope(*lpfSlope);
    c.delayMs = *delay;
    c.polarityInverted = *inverted;
    return c;
}

std::optional<ProcessorSnapshot> processorSnapshotFromJson(const ordered_json& o, const ProcessorProfile& profile) {
    if (!o.is_object()) return std::nullopt;
    const auto master = numberAt(o, "master_gain_db");
    const auto channels = o.find("channels");
    if (!master || channels == o.end() || !channels->is_array() ||
        static_cast<int>(channels->size()) != profile.channels)
        return std::nullopt;
    std::vector<ChannelState> states;
    // The number of entries already equals the profile's channel count, so indices in range
    // without a repeat must cover every channel. With four channels 3, 0, 2, 1 passes, while 0, 0,
    // 1, 2 fails at the second 0. The range test has to come before the lookup in this vector.
    std::vector<bool> seen(static_cast<std::size_t>(profile.channels), false);
    for (const ordered_json& entry : *channels) {
        auto state = channelStateFromJson(entry);
        // Each of the profile's channels once: another index could be neither applied nor written back.
        if (!state || state->index < 0 || state->index >= profile.channels || seen[std::size_t(state->index)])
            return std::nullopt;
        seen[std::size_t(state->index)] = true;
        states.push_back(std::move(*state));
    }
    // The channels keep the order of the array, which need not be index order.
    return ProcessorSnapshot(profile, *master, std::move(states));
}

}  // namespace quorvalen
