#pragma once

#include <QString>
#include <string>
#include <vector>

namespace quorvalen::host {

// When the arguments ask for a home shortcut and an instance of the program is running, hands the
// shortcut to it and answers true: this start should then end. False when no instance answered.
bool handOffHomeShortcut(const std::vector<std::string>& arguments,
                         const QString& serverName);

}  // namespace quorvalen::host
