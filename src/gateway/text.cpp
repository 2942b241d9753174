/*
 * Cuts, repairs and escapes text byte by byte, without any locale. The cutting helper finds
 * character boundaries from the bit pattern alone, while the repairing one checks each sequence in
 * full. The escaper copies bytes from 0x80 up unchanged, so its output is valid UTF-8 only if its
 * input is; text of unknown origin has to pass through validUtf8 first.
 */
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
    // For the bytes 61 E2 82 AC and a bound of 3, cut steps from 3 over AC and 82 to 1, the lead
    // byte, so only the 61 is kept. The size check above guarantees that text[cut] exists.
    for (int back = 0; back < 4 && cut > 0 && isContinuation(text[cut]); ++back)
        --cut;
    return isContinuation(text[cut]) ? maxBytes : cut;
}

namespace {
// Length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t sequenceLength(std::string_view text)
{
    // Reads the first byte unchecked, so text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5 to FF
        // end here.
        return 0;
    }
    // The size test has to come first, as it guards the read of the second byte.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(text[i]))
            return 0;
    }
    return length;
}
} // namespace

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text.substr(i));
        if (n == 0) {
            // Only one byte is skipped, so a valid character after a broken sequence survives: E2
            // 82 41 becomes two replacement characters and an A. Each replacement takes three
            // bytes, so the result can outgrow the reserved size.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.data() + i, n);
            i += n;
        }
    }
    return out;
}

void copyTextCut(char* out, std::size_t capacity, std::string_view text)
{
    if (!out || capacity == 0)
        return;
    // One byte is held back for the terminator; a capacity of 1 gives the empty text.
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
    // With capacity 8 and "hello" stored, room is 3, so "abcd" is cut to "ab", used_ becomes 7 and
    // the append fails. The last byte stays reserved for the terminator, and the cut ignores
    // character boundaries.
    const bool fits = piece.size() + 1 <= room;
    const std::size_t n = fits ? piece.size() : room - 1;
    std::memcpy(buffer_ + used_, piece.data(), n);
    used_ += n;
    buffer_[used_] = '\0';
    return fits;
}

} // namespace quorvalen::gateway
