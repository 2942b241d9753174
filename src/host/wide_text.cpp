/*
 * Converts UTF-16 to UTF-8 by hand and checks UTF-8 with Qt's decoder. One bad unit or byte
 * discards the whole text, so callers cannot tell invalid input from empty input.
 */
#include "wide_text.h"

#include <QStringDecoder>

namespace quorvalen::host {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a code point up to 0x10FFFF that is no surrogate; the caller has ruled those out. For
// example 0xE9 takes two bytes, 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string Utf8FromWide(const char16_t* text) {
    if (text == nullptr)
        return {};
    std::string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        char32_t c = *p;
        if (isHighSurrogate(c)) {
            // At the end of the text p[1] is the terminating NUL, so a trailing high surrogate
            // fails here too.
            if (!isLowSurrogate(p[1]))
                return {};
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (isLowSurrogate(c)) {
            return {};
        }
        appendUtf8(out, c);
    }
    return out;
}

#ifdef _WIN32
std::string Utf8FromWide(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return Utf8FromWide(reinterpret_cast<const char16_t*>(text));
}
#endif

std::string validUtf8OrEmpty(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString runs the decoder, so it must come before hasError().
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    if (decoder.hasError())
        return {};
    return std::string(text);
}

}  // namespace quorvalen::host
