/*
 * Turns an argument vector, wide or UTF-8, into a list of strings without the program path. Both
 * entry points share one loop and differ only in the conversion they pass in.
 */
#include "command_line.h"

#include "wide_text.h"

namespace quorvalen::host {
namespace {

template <typename Char, typename Convert>
std::vector<std::string> convertAfterProgramPath(int argc, const Char* const* argv, Convert convert) {
    std::vector<std::string> arguments;
    if (argv == nullptr)
        return arguments;
    // Starts at 1 to skip the program path. A null entry still adds an empty string, so later
    // arguments keep their positions: entry i always lands at i - 1.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i] == nullptr ? std::string() : convert(argv[i]));
    return arguments;
}

}  // namespace

std::vector<std::string> argumentsFromWide(int argc, const char16_t* const* argv) {
    return convertAfterProgramPath(argc, argv, [](const char16_t* text) { return Utf8FromWide(text); });
}

std::vector<std::string> argumentsFromUtf8(int argc, const char* const* argv) {
    return convertAfterProgramPath(argc, argv, [](const char* text) { return validUtf8OrEmpty(text); });
}

}  // namespace quorvalen::host
