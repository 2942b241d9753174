#pragma once

#include <string>
#include <string_view>

namespace quorvalen::host {

// UTF-16 text, NUL-terminated, to UTF-8. NULL, the empty text and invalid UTF-16 (an unpaired
// surrogate) give the empty text.
std::string Utf8FromWide(const char16_t* text);
#ifdef _WIN32
std::string Utf8FromWide(const wchar_t* text);
#endif

// The text itself when it is valid UTF-8, else the empty text.
std::string validUtf8OrEmpty(std::string_view text);

}  // namespace quorvalen::host
