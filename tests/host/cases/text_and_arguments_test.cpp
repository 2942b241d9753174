/*
 * Checks how UTF-16 text becomes UTF-8 and how wide or UTF-8 argument arrays become a list of
 * strings. Both tests hold to one rule: text that is not well formed yields an empty string as a
 * whole, with no partial output and no replacement character. The argument test adds that such an
 * empty string still takes up its place in the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "wide_text.h"

namespace quorvalen::host {
namespace {

struct WideCase {
    const char* name;
    std::u16string input;
    std::string expected;
};

TEST(Utf8FromWideTest, ConvertsValidTextAndRejectsUnpairedSurrogates) {
    const std::vector<WideCase> cases = {
        {"empty", u"", ""},
        {"ascii", u"Quorvalen 4", "Quorvalen 4"},
        {"two-byte", u"ñ", "\xC3\xB1"},
        {"three-byte", u"\u20AC", "\xE2\x82\xAC"},
        {"outside the basic plane", u"\U0001F3A7", "\xF0\x9F\x8E\xA7"},
        {"mixed", u"a\U0001F3A7\u00E7b", "a\xF0\x9F\x8E\xA7\xC3\xA7" "b"},
        {"lone high surrogate at the end", std::u16string(u"ab") + char16_t(0xD83C), ""},
        {"high surrogate before a letter", std::u16string(1, char16_t(0xD83C)) + u"x", ""},
        {"lone low surrogate", std::u16string(u"x") + char16_t(0xDFA7), ""},
        {"surrogates in reverse order", std::u16string{char16_t(0xDFA7), char16_t(0xD83C)}, ""},
    };
    for (const WideCase& c : cases)
        EXPECT_EQ(Utf8FromWide(c.input.c_str()), c.expected) << c.name;
    EXPECT_EQ(Utf8FromWide(nullptr), "");
    // The input is two char16_t units but one code point, hence four bytes; encoding each half by
    // itself would give six.
    EXPECT_EQ(Utf8FromWide(u"\U0001F3A7").size(), 4u);
}

TEST(CommandLineTest, SkipsTheProgramPathAndKeepsPositionsOfInvalidArguments) {
    const std::u16string invalid = std::u16string(u"bad") + char16_t(0xDC00);
    const char16_t* wide[] = {u"C:\\Quorvalen\\Quorvalen.exe", u"--one", invalid.c_str(), u"tr\u00EAs", u"\U0001F3A7"};
    EXPECT_EQ(argumentsFromWide(5, wide),
              (std::vector<std::string>{"--one", "", "tr\xC3\xAAs", "\xF0\x9F\x8E\xA7"}));

    // The byte FF never occurs in UTF-8 and C0 AF is an overlong slash, so both arguments must
    // come back empty.
    const char* utf8[] = {"/opt/quorvalen/Quorvalen", "--one", "bad\xFF", "over\xC0\xAFlong", "a\xC3\xA7\xC3\xA3o"};
    EXPECT_EQ(argumentsFromUtf8(5, utf8), (std::vector<std::string>{"--one", "", "", "a\xC3\xA7\xC3\xA3o"}));

    EXPECT_TRUE(argumentsFromWide(1, wide).empty());
    // With a count of zero the array may be null, so it must not be read.
    EXPECT_TRUE(argumentsFromUtf8(0, nullptr).empty());
}

}  // namespace
}  // namespace quorvalen::host
