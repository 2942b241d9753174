/*
 * Builds the JSON fields that describe the sweep passes and the sound check of a capture. The
 * snapshot fields are put together from the two smaller reports, and measured numbers go through
 * one helper that turns infinities and NaN into null.
 */
#include "screens/ai_alignment/models/sweep_capture_report.h"

#include <cmath>

namespace quorvalen {

namespace {
nlohmann::ordered_json number(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json SweepPassReport::toJson() const {
    nlohmann::ordered_json rulers = nlohmann::ordered_json::array();
    // An absent ruler is written as null instead of being skipped, so that each position still
    // points to the same pass.
    for (const auto& ruler : rulerToOtherPassesDb) rulers.push_back(ruler ? number(*ruler) : nullptr);
    nlohmann::ordered_json json;
    json["attempt"] = attempt;
    json["peakDbfs"] = number(peakDbfs);
    json["rmsDbfs"] = number(rmsDbfs);
    json["latencySeconds"] = number(latencySeconds);
    json["confidenceMean"] = number(confidenceMean);
    json["rulerToOtherPassesDb"] = std::move(rulers);
    json["inCurve"] = inCurve;
    return json;
}

nlohmann::ordered_json SweepSoundCheckReport::toJson() const {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (double level : burstRmsDbfs) levels.push_back(number(level));
    nlohmann::ordered_json json;
    json["burstRmsDbfs"] = std::move(levels);
    json["wasHeard"] = wasHeard;
    return json;
}

// False when there are no passes at all.
bool SweepCaptureReport::hasDiscardedSweep() const {
    for (const auto& pass : passes)
        if (!pass.inCurve) return true;
    return false;
}

nlohmann::ordered_json SweepCaptureReport::toSnapshotFields() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& pass : passes) list.push_back(pass.toJson());
    nlohmann::ordered_json json;
    json["sweepPasses"] = std::move(list);
    json["sweepSoundCheck"] = sweepSoundCheck.toJson();
    return json;
}

}  // namespace quorvalen
