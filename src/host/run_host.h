#pragma once

#include "host_project.h"

namespace quorvalen::host {

// The whole program: console, COM apartment, application object, window, event loop.
// Gives the process exit code.
int runHost(int argc, char** argv);

// Opens the window for the project and runs the event loop of the existing application object
// until the window closes: 0 then, 1 when the window or the module cannot be started.
int runHostWindow(const HostProject& project);

}  // namespace quorvalen::host
