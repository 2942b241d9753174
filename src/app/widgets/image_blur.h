#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quorvalen {

// Gaussian-like blur (three box passes) of an image, returned in premultiplied ARGB32.
QImage blurImage(const QImage& source, qreal sigma);

// The sigma that corresponds to a shadow's blur radius.
qreal sigmaForBlurRadius(qreal blurRadius);

// A soft drop shadow of a rounded box, drawn outside and under the box. Shadows of one size are
// blurred once and reused.
void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, const QColor& color,
                     const QPointF& offset, qreal blurRadius);

}  // namespace quorvalen
