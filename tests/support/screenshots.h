#pragma once

#include <QString>

class QWidget;

namespace quorvalen::testing {

// Where a review picture of the given name goes: build/screenshots/<name>.png.
QString screenshotFile(const QString& name);
// Saves the widget's picture there; false when it could not be written.
bool saveScreenshot(QWidget& widget, const QString& name);

}  // namespace quorvalen::testing
