// Text helpers of the gateway's C interface: UTF-8-safe cutting, JSON string escaping and appending
// into a caller's fixed buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvalen::gateway {

// Length of the longest prefix of text that has at most maxBytes bytes and does not end inside a UTF-8
// sequence.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Copies text into out (capacity bytes including the terminator), cut at a character boundary.
void copyTextCut(char* out, std::size_t capacity, std::string_view text);

// Appends text as the body of a JSON string (without the quotes).
void appendJsonEscaped(std::string& out, std::string_view text);

// Appends whole pieces to a caller's buffer, always keeping it NUL-terminated. A piece that does not fit
// with its terminator is cut (as bounded formatting does) and the append fails.
class BoundedText {
public:
    BoundedText(char* buffer, std::size_t capacity);
    bool append(std::string_view piece);

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

} // namespace quorvalen::gateway
