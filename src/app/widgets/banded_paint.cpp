#include "widgets/banded_paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace quorvalen {

void paintInBands(QPainter& painter, const QRectF& reach, const std::function<void()>& draw) {
    // The engine takes a call of 96 spans or more to its thread pool; unantialiased, a convex shape gives one
    // span a row. An antialiased shape is rasterized whole for each band, which costs more than it saves.
    constexpr int rows = 90;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter.worldTransform();
    const QRectF logical = world.mapRect(reach);
    const QRect device =
        QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect().adjusted(-1, -1, 1, 1);
    // From a thread of the pool the engine fills every call itself: bands would only repeat its set-up.
    if (painter.hasClipping() || painter.testRenderHint(QPainter::Antialiasing) || device.height() <= rows ||
        QThreadPool::globalInstance()->contains(QThread::currentThread())) {
        draw();
        return;
    }
    for (int top = device.top(); top <= device.bottom(); top += rows) {
        const int height = std::min(rows, device.bottom() + 1 - top);
        painter.save();
        painter.resetTransform();
        painter.setClipRect(QRectF(device.left() / ratio, top / ratio, device.width() / ratio, height / ratio));
        painter.setWorldTransform(world);
        draw();
        painter.restore();
    }
}

void clipToDevice(QPainter& painter) {
    const QPaintDevice* device = painter.device();
    // Under a scale the engine strokes some shapes otherwise when it clips.
    if (!device || painter.hasClipping() || painter.transform().type() > QTransform::TxTranslate) return;
    const QTransform world = painter.worldTransform();
    painter.resetTransform();
    // In device pixels or larger: the engine keeps only what falls on the device.
    painter.setClipRect(QRect(0, 0, device->width(), device->height()));
    painter.setWorldTransform(world);
}

bool shiftsByWholePixels(const QPainter& painter) {
    const QTransform& transform = painter.transform();
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
           transform.dy() == std::round(transform.dy());
}

void drawImageInBands(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source) {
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
