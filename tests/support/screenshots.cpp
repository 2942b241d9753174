#include "support/screenshots.h"

#include <QDir>

namespace quorvalen::testing {

QString screenshotPath(const QString& name) {
    QDir dir(QStringLiteral(QUORVALEN_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name + QStringLiteral(".png"));
}

}  // namespace quorvalen::testing
