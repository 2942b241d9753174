#include "support/screenshots.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace quorvalen::testing {

QString screenshotFile(const QString& name) {
    QDir dir(QStringLiteral(QUORVALEN_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name + QStringLiteral(".png"));
}

bool saveScreenshot(QWidget* widget, const QString& name) { return saveScreenshot(widget->grab(), name); }

bool saveScreenshot(QWidget& widget, const QString& name) { return saveScreenshot(widget.grab(), name); }

bool saveScreenshot(const QPixmap& picture, const QString& name) { return picture.save(screenshotFile(name)); }

}  // namespace quorvalen::testing
