/*
 * Saves pictures of widgets as PNG files in a directory fixed at build time, and compares two
 * images pixel by pixel. The widget overloads grab a pixmap and hand it to the pixmap overload,
 * which gets its path from screenshotFile.
 */
#include "support/screenshots.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace quorvalen::testing {

QString screenshotFile(const QString& name) {
    QDir dir(QStringLiteral(QUORVALEN_SCREENSHOT_DIR));
    // Creates the directory and its missing parents, since saving a picture does not.
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name + QStringLiteral(".png"));
}

bool saveScreenshot(QWidget* widget, const QString& name) { return saveScreenshot(widget->grab(), name); }

bool saveScreenshot(QWidget& widget, const QString& name) { return saveScreenshot(widget.grab(), name); }

bool saveScreenshot(const QPixmap& picture, const QString& name) { return picture.save(screenshotFile(name)); }

// Pixels (10, 20, 30) and (12, 15, 30) differ by 2, 5 and 0, which gives 5.
int largestChannelDifference(const QImage& a, const QImage& b, bool withAlpha) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), withAlpha ? std::abs(qAlpha(p) - qAlpha(q)) : 0});
        }
    return largest;
}

}  // namespace quorvalen::testing
