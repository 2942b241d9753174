#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvalen {

// Arrays and objects nest at most this deep in JSON read from files or peers; the values are copied,
// compared and written recursively, so deeper text would overflow the stack.
constexpr int kMaxJsonDepth = 64;

class JsonTooDeepError : public std::runtime_error {
public:
    JsonTooDeepError() : std::runtime_error("JSON nested deeper than 64 levels") {}
};

// Parses text, refusing nesting deeper than kMaxJsonDepth. Throws nlohmann's parse error for malformed
// text, its out_of_range for a number too large for a double, and JsonTooDeepError for deeper text.
template <typename Json = nlohmann::json>
Json parseJson(std::string_view text) {
    bool tooDeep = false;
    auto bound = [&tooDeep](int depth, typename Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            tooDeep = true;
        return !tooDeep;
    };
    Json parsed = Json::parse(text.begin(), text.end(), bound, true);
    if (tooDeep) throw JsonTooDeepError();
    return parsed;
}

// As parseJson, but malformed or too deep text gives a discarded value instead of an error.
template <typename Json = nlohmann::json>
Json parseJsonOrDiscarded(std::string_view text) {
    try {
        return parseJson<Json>(text);
    } catch (const std::exception&) {
        return Json(Json::value_t::discarded);
    }
}

// The value's JSON text for a message, cut after a few dozen characters.
std::string jsonExcerpt(const nlohmann::json& value);

}  // namespace quorvalen
