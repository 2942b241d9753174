#pragma once

#include <QString>

class QWidget;

namespace quorvalen::testing {

// The review pictures go to build/screenshots beside the test executables' folder.
QString screenshotDirectory();
// Grabs the widget into <directory>/<name>.png; false when the file could not be written.
bool saveScreenshot(QWidget& widget, const QString& name);

}  // namespace quorvalen::testing
