/*
 * Builds the measurement payload of one demo round. The synthetic ways are cut to the session's
 * count and take its ids, the session's proposals are folded into one processor setting per way
 * id, and each way's response through its setting becomes a snapshot. A mapping entry is pushed
 * with each snapshot and points at it by index, so the two arrays must grow in step. The round
 * "set_a" ignores the proposals, and "set_c" also applies the alignment and appends the sum.
 */
#include "demo_payloads.h"

#include <map>

#include "synthetic_system.h"

namespace quorvalen::alignment_service {

using nlohmann::json;

namespace {

// Gives a shared null for a non-object or an absent key, so lookups can be chained through levels
// that do not exist without throwing. Otherwise the reference points into the argument, which must
// outlive it.
const json& fieldOf(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// An absent or non-numeric "realizable" reads as 0.0, so a stage without a decision raises no
// error here.
double realizable(const json& value) {
    const json& r = fieldOf(value, "realizable");
    return r.is_number() ? r.get<double>() : 0.0;
}

// What the approved proposals ask of the processor, way by way.
std::map<std::string, ProcessorWay> processorOf(const json& proposals, bool withAlignment) {
    // Indexing the map creates a way's entry at its first mention, so gain, crossover and
    // alignment each fill their own fields of the same entry.
    std::map<std::string, ProcessorWay> ways;
    const json& gains = fieldOf(fieldOf(proposals, "gain"), "decisions");
    if (gains.is_array())
        for (const json& d : gains)
            if (fieldOf(d, "via_id").is_string())
                ways[d["via_id"].get<std::string>()].gainDb = realizable(fieldOf(fieldOf(d, "chosen"), "gain_db"));
    const json& cuts = fieldOf(fieldOf(proposals, "crossover"), "decisions");
    if (cuts.is_array())
        for (const json& d : cuts) {
            // A crossover sets two ways: with fc_hz at 2000, the low way gets lowPassHz 2000 and
            // the high way highPassHz 2000. A middle way named by two decisions ends up with both
            // filters.
            const json& chosen = fieldOf(d, "chosen");
            const double hz = realizable(fieldOf(chosen, "fc_hz"));
            if (fieldOf(chosen, "low_via_id").is_string()) ways[chosen["low_via_id"].get<std::string>()].lowPassHz = hz;
            if (fieldOf(chosen, "high_via_id").is_string()) ways[chosen["high_via_id"].get<std::string>()].highPassHz = hz;
        }
    const json& aligned = fieldOf(fieldOf(fieldOf(proposals, "alignment"), "chosen"), "vias");
    if (withAlignment && aligned.is_array())
        for (const json& v : aligned)
            if (fieldOf(v, "via_id").is_string()) {
                ProcessorWay& way = ways[v["via_id"].get<std::string>()];
                way.delayMs = realizable(fieldOf(v, "delay_ms"));
                // Comparing with true instead of converting lets a missing or non-boolean
                // "inverted" count as not inverted, where a conversion would throw.
                way.inverted = fieldOf(v, "inverted") == true;
            }
    return ways;
}

// The role is taken as JSON so that the sum can pass null. Coherence is a constant repeated for as
// many points as there are frequencies.
json snapshotOf(const Response& r, const std::string& name, const json& role, const std::string& state) {
    return {{"name", name},
            {"role", role},
            {"measurementState", state},
            {"frequenciesHz", r.frequenciesHz},
            {"magnitudeDb", r.magnitudeDb},
            {"phaseDeg", r.phaseDeg},
            {"coherence", std::vector<double>(r.frequenciesHz.size(), 0.97)},
            {"estimatedDelaySeconds", nullptr},
            {"appliedDelaySeconds", nullptr},
            {"levelSetup",
             {{"masterFoundDb", nullptr}, {"raiseDb", nullptr}, {"alignmentMasterDb", nullptr}, {"playbackVolume", nullptr}}}};
}

}  // namespace

json demoRoundPayload(const std::string& purpose, const json& vias, const json& proposals, const std::string& createdAt) {
    std::vector<SyntheticWay> ways = demoSystem();
    // The smaller count wins: two session ways use the first two synthetic ones, and a "vias" that
    // is no array leaves none.
    const std::size_t count = std::min(ways.size(), vias.is_array() ? vias.size() : 0);
    ways.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The ids must be replaced before the stages are looked up below, because the proposals
        // name the session's ways. A way without an id or role keeps the synthetic one.
        ways[i].id = vias[i].value("id", ways[i].id);
        ways[i].role = vias[i].value("role", ways[i].role);
    }
    const bool firstRound = purpose == "set_a";
    const std::map<std::string, ProcessorWay> stages =
        firstRound ? std::map<std::string, ProcessorWay>{} : processorOf(proposals, purpose == "set_c");
    // Kept parallel to ways: processor[i] belongs to ways[i], with a default setting where the
    // proposals do not mention the way.
    std::vector<ProcessorWay> processor;
    for (const SyntheticWay& way : ways) {
        const auto found = stages.find(way.id);
        processor.push_back(found == stages.end() ? ProcessorWay{} : found->second);
    }
    const SyntheticRoom room;
    const std::string state = firstRound ? "raw_isolated" : "xover_isolated";
    json snapshots = json::array();
    json mapping = json::array();
    for (std::size_t i = 0; i < ways.size(); ++i) {
        snapshots.push_back(snapshotOf(wayResponse(ways[i], processor[i], room), ways[i].id + " " + state, ways[i].role, state));
        mapping.push_back({{"snapshotIndex", i}, {"viaId", ways[i].id}, {"state", state}});
    }
    if (purpose == "set_c") {
        snapshots.push_back(snapshotOf(summedResponse(ways, processor, room), "soma", nullptr, "summed"));
        // The ways took indexes 0 to size - 1, so the sum's index is their count: 3 after three
        // ways.
        mapping.push_back({{"snapshotIndex", ways.size()}, {"viaId", "sum"}, {"state", "summed"}});
    }
    const json exported = {{"formatVersion", 2},
                           {"createdAt", createdAt},
                           {"sampleRate", 48000},
                           {"engine", "quorvalen_demo"},
                           {"referenceSource", "inputRight"},
                           {"snapshotCount", snapshots.size()},
                           {"snapshots", snapshots}};
    return {{"purpose", purpose}, {"export", exported}, {"mapping", mapping}, {"allowLabelMismatch", false}};
}

}  // namespace quorvalen::alignment_service
