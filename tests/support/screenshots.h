#pragma once

#include <QString>

class QImage;
class QWidget;
class QPixmap;

namespace quorvalen::testing {

// Where a screen test writes the picture of one state for review: build/screenshots/<name>.png.
QString screenshotFile(const QString& name);
// Grabs the widget (with its children) into that file; false when it could not be written.
bool saveScreenshot(QWidget* widget, const QString& name);
bool saveScreenshot(QWidget& widget, const QString& name);
bool saveScreenshot(const QPixmap& picture, const QString& name);

// The largest difference of one colour channel between two pictures of one size; alpha counts when asked.
int largestChannelDifference(const QImage& a, const QImage& b, bool withAlpha = true);

}  // namespace quorvalen::testing
