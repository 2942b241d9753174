#include "support/screenshots.h"

#include <QDir>
#include <QWidget>

namespace quorvalen::testing {

QString screenshotFile(const QString& name) {
    QDir dir(QStringLiteral(QUORVALEN_SCREENSHOT_DIR));
    dir.mkpath(".");
    return dir.filePath(name + ".png");
}

bool saveScreenshot(QWidget& widget, const QString& name) { return widget.grab().save(screenshotFile(name)); }

}  // namespace quorvalen::testing
