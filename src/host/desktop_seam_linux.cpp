#include "command_line.h"
#include "desktop_seam.h"

namespace quorvalen::host {

// Standard output and error already go where the process was started from.
void AttachParentConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

// The window manager draws the frame and title bar in the desktop's own dark or light theme;
// the application's colours come from the platform theme's palette, which the module reads.
void UpdateTheme(QWidget&) {}

bool isThemeChangeMessage(const QByteArray&, void*) {
    return false;
}

std::vector<std::string> CollectCommandLineArguments(int argc, const char* const* argv) {
    return argumentsFromUtf8(argc, argv);
}

}  // namespace quorvalen::host
