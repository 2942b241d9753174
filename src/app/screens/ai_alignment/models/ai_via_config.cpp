/*
 * Converts declared ways to and from JSON in two shapes: the full one with the driving outputs,
 * and a smaller one without them. The full shape is built on top of the smaller one, so id, role
 * and transducer are written in a single place.
 */
#include "screens/ai_alignment/models/ai_via_config.h"

#include <cmath>

#include "core/json/json_fields.h"
#include "screens/ai_alignment/models/model_json.h"

namespace quorvalen {

using namespace model_json;

ViaTransducer ViaTransducer::fromJson(const nlohmann::json& json) {
    return {text(json, "classId"), optionalInt(json, "quantity").value_or(1)};
}

nlohmann::ordered_json ViaTransducer::toJson() const {
    nlohmann::ordered_json json;
    json["classId"] = classId.toStdString();
    json["quantity"] = quantity;
    return json;
}

nlohmann::ordered_json AiViaConfig::toJson() const {
    // A key added to ViaConfigInput::toJson also appears here, ahead of "channels", because
    // ordered_json keeps insertion order.
    nlohmann::ordered_json json = ViaConfigInput::of(*this).toJson();
    if (!channels.isEmpty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (int channel : channels) list.push_back(channel);
        json["channels"] = list;
    }
    return json;
}

AiViaConfig AiViaConfig::fromJson(const nlohmann::json& json) {
    AiViaConfig via;
    via.id = text(json, "id");
    via.role = text(json, "role");
    if (const auto transducer = optionalObject(json, "transducer")) via.transducer = ViaTransducer::fromJson(*transducer);
    for (const nlohmann::json& entry : list(json, "channels")) {
        // Entries that are not numbers are skipped without an error: [0, "x", 3] gives the
        // channels 0 and 3.
        if (entry.is_number()) via.channels << clampedInt(entry);
    }
    return via;
}

AiViaConfig AiViaConfig::copyWith(std::optional<QString> role, std::optional<ViaTransducer> transducer,
                                  std::optional<QList<int>> channels) const {
    AiViaConfig copy = *this;
    // An empty argument means "keep", so a transducer can be replaced here but not removed;
    // channels can be emptied by passing an empty list.
    if (role) copy.role = *role;
    if (transducer) copy.transducer = *transducer;
    if (channels) copy.channels = *channels;
    return copy;
}

nlohmann::ordered_json ViaConfigInput::toJson() const {
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["role"] = role.toStdString();
    if (transducer) json["transducer"] = transducer->toJson();
    return json;
}

}  // namespace quorvalen
