#pragma once

#include <string>
#include <vector>

namespace quorvalen::host {

// The arguments after the program path, as UTF-8; one that cannot be converted becomes the
// empty text at its position.
std::vector<std::string> argumentsFromWide(int argc, const char16_t* const* argv);
std::vector<std::string> argumentsFromUtf8(int argc, const char* const* argv);

// The process's own arguments without the program path. On Windows they come from the process's
// command line (argc and argv are not used there), elsewhere from argv.
std::vector<std::string> CollectCommandLineArguments(int argc, const char* const* argv);

}  // namespace quorvalen::host
