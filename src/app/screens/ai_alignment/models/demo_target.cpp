/*
 * Shapes one snapshot of a demo payload into a capturable frame. The path from "export" to
 * "snapshots" to the index is checked step by step, and a missing or wrongly typed step gives no
 * frame. Inside a found snapshot the reading is lenient: a curve that cannot be read comes out
 * empty.
 */
#include "screens/ai_alignment/models/demo_target.h"

namespace quorvalen {

namespace {

constexpr double kDemoMeanCoherence = 0.97;

// The numbers of the list under the key; empty when it is missing or holds anything else.
QList<double> reals(const nlohmann::json& snapshot, const char* key) {
    QList<double> values;
    const auto found = snapshot.find(key);
    if (found == snapshot.end() || !found->is_array()) return values;
    values.reserve(static_cast<qsizetype>(found->size()));
    for (const nlohmann::json& value : *found) {
        // One bad entry empties the whole list; skipping just that entry would shift the later
        // values against the other curves.
        if (!value.is_number()) return {};
        values.append(value.get<double>());
    }
    return values;
}

}  // namespace

std::optional<AlignmentTfFrame> demoTargetFor(const nlohmann::json& demoPayload, int index) {
    // The negative check must come before the cast to size_t below, which would turn -1 into a
    // huge index.
    if (index < 0 || !demoPayload.is_object()) return std::nullopt;
    const auto exported = demoPayload.find("export");
    if (exported == demoPayload.end() || !exported->is_object()) return std::nullopt;
    const auto snapshots = exported->find("snapshots");
    if (snapshots == exported->end() || !snapshots->is_array() || static_cast<int>(snapshots->size()) <= index)
        return std::nullopt;
    const nlohmann::json& snapshot = (*snapshots)[static_cast<size_t>(index)];
    if (!snapshot.is_object()) return std::nullopt;
    AlignmentTfFrame frame;
    frame.frequenciesHz = reals(snapshot, "frequenciesHz");
    frame.magnitudeDb = reals(snapshot, "magnitudeDb");
    frame.phaseDeg = reals(snapshot, "phaseDeg");
    frame.coherence = reals(snapshot, "coherence");
    frame.meanCoherence = kDemoMeanCoherence;
    frame.capturable = true;
    return frame;
}

}  // namespace quorvalen
