#pragma once

#include <QString>
#include <string>
#include <vector>

namespace quorvalen::host {

// What the host starts: the application module and the arguments for its entry point.
struct HostProject {
    QString modulePath;
    std::vector<std::string> arguments;  // UTF-8, without the program path
};

// The module "data/app.so" beside the executable.
HostProject defaultHostProject(std::vector<std::string> arguments);

}  // namespace quorvalen::host
