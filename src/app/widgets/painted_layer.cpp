/*
 * Renders drawing code into an off-screen image, and finds the smallest rectangle of an image that
 * holds its visible pixels. The two functions share no state; inkBounds counts in the image's own
 * device pixels from its top left corner, not in the coordinates of the area given to
 * paintedLayer.
 */
#include "widgets/painted_layer.h"

#include <QPainter>
#include <algorithm>

namespace quorvalen {

QImage paintedLayer(const QRect& area, qreal ratio, const std::function<void(QPainter&)>& draw) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The area is in device pixels but the painter moves in logical ones: at ratio 2 an area
    // starting at (100, 40) shifts by (-50, -20).
    painter.translate(-QPointF(area.topLeft()) / ratio);
    draw(painter);
    return image;
}

QRect inkBounds(const QImage& image) {
    // Rows from the top and the bottom until one holds ink; between them only the columns outside the bounds
    // found so far are read.
    const auto inked = [&](int y, int from, int to) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = from; x < to; ++x)
            if (qAlpha(row[x]) != 0) return x;
        return -1;
    };
    const int w = image.width();
    int top = 0;
    int left = -1;
    for (; top < image.height(); ++top)
        if ((left = inked(top, 0, w)) >= 0) break;
    if (left < 0) return QRect();
    int bottom = image.height() - 1;
    while (bottom > top && inked(bottom, 0, w) < 0) --bottom;
    int right = left;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int first = inked(y, 0, left);
        if (first >= 0) left = first;
        for (int x = w - 1; x > right; --x)
            if (qAlpha(row[x]) != 0) {
                right = x;
                break;
            }
    }
    // Both corners are inclusive: left 3 and right 7 give a width of 5.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace quorvalen
