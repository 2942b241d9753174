#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

class QPainter;

namespace quorvalen {

// Draws the source part of the image at the point, as painter.drawImage does, smoothly through the
// painter's transform. Under a perspective transform, a premultiplied picture whose source edge pixels are
// clear is resampled here (bilinear, perspective-correct at every pixel, the way Qt samples it) in bands of
// device rows that are then blitted, several times faster than Qt's generic projective fetch; anything else is
// left to Qt. True when the picture was resampled here.
bool drawImageProjected(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source);

}  // namespace quorvalen
