#include "screens/ai_alignment/models/model_json.h"

#include <cmath>

#include "core/json/json_fields.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen::model_json {

QString text(const nlohmann::json& object, const char* key) { return optionalText(object, key).value_or(QString()); }

std::optional<QString> optionalText(const nlohmann::json& object, const char* key) {
    return jsonText(jsonField(object, key));
}

std::optional<int> optionalInt(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_number()) throw ModelTypeError(std::string("\"") + key + "\" is not a number");
    if (value.is_number_float()) return static_cast<int>(std::trunc(value.get<double>()));
    return value.get<int>();
}

std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    if (!value.is_object()) return std::nullopt;
    return value;
}

bool isTrue(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    return value.is_boolean() && value.get<bool>();
}

const nlohmann::json& list(const nlohmann::json& object, const char* key) {
    static const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json& value = jsonField(object, key);
    if (value.is_null()) return empty;
    if (!value.is_array()) throw ModelTypeError(std::string("\"") + key + "\" is not a list");
    return value;
}

nlohmann::ordered_json numberOrNull(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace quorvalen::model_json
