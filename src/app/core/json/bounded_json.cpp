/*
 * Shortens a JSON value's text for use in messages.
 */
#include "core/json/bounded_json.h"

namespace quorvalen {

std::string jsonExcerpt(const nlohmann::json& value) {
    constexpr std::size_t kMaxChars = 64;
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() <= kMaxChars) return text;
    // Steps back over UTF-8 continuation bytes: a three-byte character starting at byte 63 moves
    // the cut from 64 to 63.
    std::size_t cut = kMaxChars;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text + "...";
}

}  // namespace quorvalen
