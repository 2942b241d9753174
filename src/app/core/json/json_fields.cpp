/*
 * Reads fields from JSON whose shape is not known beforehand.
 */
#include "core/json/json_fields.h"

namespace quorvalen {

const nlohmann::json& jsonField(const nlohmann::json& json, const char* key) {
    // Static, because callers get a reference to it that must outlive the call.
    static const nlohmann::json absent;
    if (!json.is_object()) return absent;
    const auto it = json.find(key);
    return it == json.end() ? absent : *it;
}

std::optional<QString> jsonText(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // Numbers, booleans and containers: 5 gives "5".
    return QString::fromStdString(value.dump());
}

}  // namespace quorvalen
