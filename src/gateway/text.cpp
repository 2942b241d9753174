#include "text.h"

#include <cstring>

namespace quorvalen::gateway {

namespace {
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}
} // namespace

std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    // A UTF-8 sequence has at most three continuation bytes; more means the text is not UTF-8 there,
    // and it is cut at the byte bound.
    std::size_t cut = maxBytes;
    for (int back = 0; back < 4 && cut > 0 && isContinuation(text[cut]); ++back)
        --cut;
    return isContinuation(text[cut]) ? maxBytes : cut;
}

void copyTextCut(char* out, std::size_t capacity, std::string_view text)
{
    if (!out || capacity == 0)
        return;
    const std::size_t n = utf8PrefixLength(text, capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void appendJsonEscaped(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x09: out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0x0F];
            } else {
                out += c;
            }
        }
    }
}

BoundedText::BoundedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

bool BoundedText::append(std::string_view piece)
{
    if (used_ >= capacity_)
        return false;
    const std::size_t room = capacity_ - used_;
    const bool fits = piece.size() + 1 <= room;
    const std::size_t n = fits ? piece.size() : room - 1;
    std::memcpy(buffer_ + used_, piece.data(), n);
    used_ += n;
    buffer_[used_] = '\0';
    return fits;
}

} // namespace quorvalen::gateway
