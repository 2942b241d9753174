#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// The value under key when json is an object holding it; a null value otherwise.
const nlohmann::json& jsonField(const nlohmann::json& json, const char* key);

// A JSON value as text: a string as it stands, null as none, anything else as its JSON form.
std::optional<QString> jsonText(const nlohmann::json& value);

}  // namespace quorvalen
