/*
 * Writes a capture's level facts as a JSON object in which all four keys stay present in a fixed
 * order, even when a value is unknown.
 */
#include "screens/ai_alignment/models/capture_records.h"

#include "screens/ai_alignment/models/model_json.h"

namespace quorvalen {

using Json = nlohmann::ordered_json;
using model_json::numberOrNull;

Json LevelSetupRecord::toJson() const {
    Json json = Json::object();
    json["masterFoundDb"] = numberOrNull(masterFoundDb);
    json["raiseDb"] = numberOrNull(raiseDb);
    json["alignmentMasterDb"] = numberOrNull(alignmentMasterDb);
    json["playbackVolume"] = numberOrNull(playbackVolume);
    return json;
}

}  // namespace quorvalen
