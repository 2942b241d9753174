#pragma once

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QTransform>

class QPainter;

namespace quorvalen {

// Draws the source part of the image at the point, as painter.drawImage does, smoothly through the
// painter's transform. Under a perspective transform, a premultiplied picture whose source edge pixels are
// clear is resampled here (bilinear at each pixel centre, as Qt samples it), in bands of device rows spread
// over the global thread pool and then blitted: Qt's generic projective fetch costs about three times as much
// a pixel. Anything else is left to Qt. True when the picture was resampled here.
// `covered`, a convex polygon in device pixels, is what the caller paints opaquely afterwards: the pixels whose
// centres lie inside it are left as they are, with the same final pixels.
// Whether every corner of the rectangle lies in front of the eye of the projective map (w above zero).
bool inFrontOfEye(const QTransform& map, const QRectF& rect);

bool drawImageProjected(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source,
                        const QPolygonF& covered = {});

// The same for the whole image under a scale, rotation or shear as well (Qt's affine smooth fetch gathers each
// pixel's neighbours, which is slower here than loading them as pairs): for pictures whose clear edge leaves
// nothing for antialiasing to do. Where it cannot, it draws nothing and returns false.
bool drawImageResampled(QPainter& painter, const QPointF& at, const QImage& image);

}  // namespace quorvalen
