#include "support/screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace quorvalen::testing {

QString screenshotDirectory() {
    // Executables live in build/bin.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.filePath(QStringLiteral("screenshots"));
}

bool saveScreenshot(QWidget& widget, const QString& name) {
    return widget.grab().save(QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png")));
}

}  // namespace quorvalen::testing
