/*
 * Builds the JSON bodies that create a session and answer its pending question. Optional values
 * that are not set leave their key out instead of sending null.
 */
#include "screens/ai_alignment/models/alignment_session_requests.h"

namespace quorvalen {

nlohmann::ordered_json SessionCreation::toJson() const {
    nlohmann::ordered_json json;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AiViaConfig& via : vias) list.push_back(ViaConfigInput::of(via).toJson());
    json["vias"] = list;
    json["profileId"] = "generic-default";
    nlohmann::ordered_json curve;
    curve["type"] = targetCurveType.toStdString();
    if (bassBoostDb) curve["boostDb"] = *bassBoostDb;
    if (trebleDb) curve["trebleDb"] = *trebleDb;
    // The curve is copied into the body here, so its optional boosts have to be set before this
    // line.
    json["targetCurve"] = curve;
    if (engine != AlignmentEngineKind::interface) json["engine"] = AlignmentEngineKindWire::toWire(engine).toStdString();
    if (context) json["context"] = *context;
    // Only keep writes this key, as false; adjust is expressed by its absence.
    if (outputGainMode == OutputGainMode::keep) json["adjustOutputGains"] = false;
    return json;
}

nlohmann::ordered_json SessionResume::toJson() const {
    nlohmann::ordered_json json;
    json["decision"] = approve ? "approve" : "reject";
    // The action is written independently of the decision, so a rejection can carry one too.
    if (action) json["action"] = action->toStdString();
    json["interruptId"] = interruptId.toStdString();
    json["notes"] = "";
    if (confirmation) json["confirmation"] = *confirmation;
    return json;
}

}  // namespace quorvalen
