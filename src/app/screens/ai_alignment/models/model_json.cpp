/*
 * Reads single fields of a JSON object for the models, with lenient and strict readers side by
 * side. Texts, flags and nested objects fall back to an empty, false or absent result, while
 * numbers and lists of the wrong type throw ModelTypeError so that bad data is not taken for
 * missing data.
 */
#include "screens/ai_alignment/models/model_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
    // NaN has to stop here, because std::clamp would pass it through and its conversion to int is
    // undefined.
    if (!value.is_number() || (value.is_number_float() && std::isnan(value.get<double>())))
        throw ModelTypeError(std::string("\"") + key + "\" is not a number");
    return clampedInt(value);
}

int clampedInt(const nlohmann::json& number) {
    // Stored numbers beyond the int range are clamped to it rather than converted out of range.
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // Truncation goes toward zero, so -2.7 gives -2, and 1e12 ends at 2147483647.
    if (number.is_number_float()) return static_cast<int>(std::clamp(std::trunc(number.get<double>()), lowest, highest));
    // Unsigned values get their own branch because one above the int64 range would turn negative
    // if read as int64.
    if (number.is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(number.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    return static_cast<int>(std::clamp<std::int64_t>(number.get<std::int64_t>(), std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    if (!value.is_object()) return std::nullopt;
    return value;
}

bool isTrue(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    // The type test comes first since get<bool>() throws on other types; 1 and "true" therefore
    // count as false.
    return value.is_boolean() && value.get<bool>();
}

const nlohmann::json& list(const nlohmann::json& object, const char* key) {
    // Static, so that the returned reference stays valid after the call.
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
