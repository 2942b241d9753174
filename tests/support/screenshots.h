#pragma once

#include <QString>

namespace quorvalen::testing {

// build/screenshots/<name>.png, the folder made when missing.
QString screenshotPath(const QString& name);

}  // namespace quorvalen::testing
