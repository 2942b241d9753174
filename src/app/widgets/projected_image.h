#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

class QPainter;

namespace quorvalen {

// Draws the source part of the image at the point, as painter.drawImage does, smoothly through the
// painter's transform. Under a perspective transform, a premultiplied picture whose source edge pixels are
// clear is resampled here (bilinear at each pixel centre, as Qt samples it), in bands of device rows spread
// over the global thread pool and then blitted: Qt's generic projective fetch costs about three times as much
// a pixel. Anything else is left to Qt. True when the picture was resampled here.
bool drawImageProjected(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source);

}  // namespace quorvalen
