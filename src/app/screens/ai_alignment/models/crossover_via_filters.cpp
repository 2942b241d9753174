/*
 * Turns a crossover proposal in JSON into one high-pass and low-pass pair per way. The point
 * decisions and edge decisions are first brought into one list and sorted by point index, then
 * spread over two maps keyed by way id, while a separate list remembers the order in which the ids
 * first appear. The two end cuts come last and only fill a slot that is still free. Walking the id
 * list at the end joins both maps into the result.
 */
#include "screens/ai_alignment/models/crossover_via_filters.h"

#include <algorithm>
#include <map>

#include "core/json/json_fields.h"

namespace quorvalen {

namespace {

using FilterJson = nlohmann::json;

// A list field: absent or null gives none; another kind is a malformed proposal.
const FilterJson* listField(const FilterJson& proposal, const char* key) {
    const FilterJson& value = jsonField(proposal, key);
    if (value.is_null()) return nullptr;
    // Id 302 is the one nlohmann::json itself uses for a value of the wrong type, so a caller can
    // handle this like the library's own type errors.
    if (!value.is_array()) throw FilterJson::type_error::create(302, std::string(key) + " is not a list", nullptr);
    return &value;
}

// One crossover point in a shape that fits both lists: the low way receives the low-pass, the high
// way the high-pass.
struct CutEntry {
    double pointIndex = 0.0;
    std::optional<QString> lowVia;
    std::optional<QString> highVia;
    std::optional<double> lowPassHz;
    std::optional<QString> lowPassKind;
    std::optional<double> highPassHz;
    std::optional<QString> highPassKind;
    bool protection = false;
};

double pointIndexOf(const FilterJson& element) {
    const FilterJson& index = jsonField(element, "point_index");
    // A missing or non-numeric index counts as 0, which sorts the entry ahead of the points with a
    // positive index.
    return index.is_number() ? index.get<double>() : 0.0;
}

}  // namespace

std::optional<double> realizable(const FilterJson& value) {
    const FilterJson& entry = jsonField(value, "realizable");
    if (!entry.is_number()) return std::nullopt;
    return entry.get<double>();
}

std::vector<ViaFilters> viaFiltersFromProposal(const FilterJson& proposal) {
    std::vector<CutEntry> entries;
    if (const FilterJson* decisions = listField(proposal, "decisions")) {
        for (const FilterJson& element : *decisions) {
            if (!element.is_object()) continue;
            CutEntry entry;
            entry.pointIndex = pointIndexOf(element);
            const FilterJson& chosen = jsonField(element, "chosen");
            if (!chosen.is_null() && !chosen.is_object())
                throw FilterJson::type_error::create(302, "chosen is not an object", nullptr);
            entry.lowVia = jsonText(jsonField(chosen, "low_via_id"));
            entry.highVia = jsonText(jsonField(chosen, "high_via_id"));
            // A decision has one frequency and one kind for both sides, so the two ways meet at
            // the same point. Edge decisions give each side its own values.
            entry.lowPassHz = entry.highPassHz = realizable(jsonField(chosen, "fc_hz"));
            entry.lowPassKind = entry.highPassKind = jsonText(jsonField(chosen, "filter_kind"));
            entries.push_back(entry);
        }
    }
    if (const FilterJson* edges = listField(proposal, "edge_decisions")) {
        for (const FilterJson& element : *edges) {
            if (!element.is_object()) continue;
            CutEntry entry;
            entry.pointIndex = pointIndexOf(element);
            entry.lowVia = jsonText(jsonField(element, "low_via_id"));
            entry.highVia = jsonText(jsonField(element, "high_via_id"));
            entry.lowPassHz = realizable(jsonField(element, "lpf_hz"));
            entry.lowPassKind = jsonText(jsonField(element, "lpf_kind"));
            entry.highPassHz = realizable(jsonField(element, "hpf_hz"));
            entry.highPassKind = jsonText(jsonField(element, "hpf_kind"));
            entry.protection = true;
            entries.push_back(entry);
        }
    }
    // The sort has to be stable: entries with equal indexes keep their reading order, decisions
    // before edge decisions. If both cut the same side of the same way at index 1, the edge
    // decision is stored later and wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CutEntry& a, const CutEntry& b) { return a.pointIndex < b.pointIndex; });

    std::vector<QString> order;
    std::map<QString, ViaFilter> highPasses;
    std::map<QString, ViaFilter> lowPasses;
    const auto list = [&](const QString& id) {
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    };
    for (const CutEntry& entry : entries) {
        const QString low = entry.lowVia.value_or(QString());
        const QString high = entry.highVia.value_or(QString());
        // Listing low before high at each sorted point yields the way order: points (a, b) and (b,
        // c) give a, b, c, with b entered once.
        list(low);
        list(high);
        // A later entry replaces an earlier cut on the same side of the way. An entry without a
        // usable frequency leaves the earlier cut alone, yet its ways are still listed.
        if (entry.lowPassHz) lowPasses[low] = ViaFilter{*entry.lowPassHz, entry.lowPassKind, entry.protection, {}, {}};
        if (entry.highPassHz)
            highPasses[high] = ViaFilter{*entry.highPassHz, entry.highPassKind, entry.protection, {}, {}};
    }

    const FilterJson& lowEdge = jsonField(proposal, "low_edge_hpf");
    // An end cut that is not an object is passed over, whereas a malformed decision list throws.
    if (lowEdge.is_object()) {
        const QString id = jsonText(jsonField(lowEdge, "via_id")).value_or(QString());
        const std::optional<double> hz = realizable(jsonField(lowEdge, "fc_hz"));
        // A high-pass already set by a crossover point takes precedence over the end cut. A way
        // first named here is added at the end of the order.
        if (hz && !highPasses.contains(id)) {
            list(id);
            highPasses[id] = ViaFilter{*hz, jsonText(jsonField(lowEdge, "filter_kind")), true,
                                       realizable(jsonField(lowEdge, "alt_fc_hz")), jsonText(jsonField(lowEdge, "alt_filter_kind"))};
        }
    }
    const FilterJson& highEdge = jsonField(proposal, "high_edge_lpf");
    if (highEdge.is_object()) {
        const QString id = jsonText(jsonField(highEdge, "via_id")).value_or(QString());
        const std::optional<double> hz = realizable(jsonField(highEdge, "fc_hz"));
        if (hz && !lowPasses.contains(id)) {
            list(id);
            lowPasses[id] = ViaFilter{*hz, jsonText(jsonField(highEdge, "filter_kind")), true, {}, {}};
        }
    }

    std::vector<ViaFilters> result;
    for (const QString& id : order) {
        ViaFilters filters{id, {}, {}};
        // Looking up with find leaves the filter empty for a way without that cut; operator[]
        // would insert a default one at 0 Hz.
        if (const auto it = highPasses.find(id); it != highPasses.end()) filters.highPass = it->second;
        if (const auto it = lowPasses.find(id); it != lowPasses.end()) filters.lowPass = it->second;
        result.push_back(filters);
    }
    return result;
}

}  // namespace quorvalen
