#pragma once

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <algorithm>
#include <cmath>

namespace quorvalen {

// The colour with its opacity multiplied by the given one (0..1).
inline QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

// True for a real mouse: touch and pen, and mouse events made from them, are not.
inline bool fromMouse(const QMouseEvent* event) {
    return event->source() == Qt::MouseEventNotSynthesized &&
           (!event->pointingDevice() || event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse);
}

// True while the painter only shifts by whole pixels.
inline bool shiftsByWholePixels(const QPainter& painter) {
    const QTransform& transform = painter.transform();
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
           transform.dy() == std::round(transform.dy());
}

// Draws the source part of the image at the point, in bands of a few rows where the painter only shifts:
// Qt hands blits of many rows to its thread pool, which costs more than the blit.
inline void drawImageInBands(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source) {
    constexpr int kBand = 64;
    if (!shiftsByWholePixels(painter)) {
        painter.drawImage(at, image, source);
        return;
    }
    for (int y = source.top(); y <= source.bottom(); y += kBand) {
        const QRect band(source.left(), y, source.width(), std::min(kBand, source.bottom() + 1 - y));
        painter.drawImage(at + band.topLeft() - source.topLeft(), image, band);
    }
}

}  // namespace quorvalen
