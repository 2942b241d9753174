#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen::model_json {

// The text form of the key's value; "" when missing or null.
QString text(const nlohmann::json& object, const char* key);
// The text form when present and not null.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key);
// A number truncated to an integer; nothing when missing or null; ModelTypeError otherwise.
std::optional<int> optionalInt(const nlohmann::json& object, const char* key);
// A JSON number other than NaN truncated to an integer, clamped to the int range.
int clampedInt(const nlohmann::json& number);
// The value when it is a JSON object.
std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, const char* key);
// True only for the JSON value true.
bool isTrue(const nlohmann::json& object, const char* key);
// The list under the key (empty when missing or null); ModelTypeError when it is not a list.
const nlohmann::json& list(const nlohmann::json& object, const char* key);
// The number, or null when there is none.
nlohmann::ordered_json numberOrNull(const std::optional<double>& value);

}  // namespace quorvalen::model_json
