#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quorvalen {

// Gaussian-like blur (three box passes) of an image, returned in premultiplied ARGB32.
QImage blurImage(const QImage& source, qreal sigma);

// The image averaged over blocks of four by four pixels (rounded, channel by channel; the blocks at the right
// and bottom edges count the missing pixels clear), in premultiplied ARGB32 at a quarter of its pixel ratio.
QImage reducedByFour(const QImage& source);
// Renews, in a reduced copy made by reducedByFour, the blocks that cover `part` of the source.
void renewReducedByFour(const QImage& source, QImage& reduced, const QRect& part);

// The sigma that corresponds to a shadow's blur radius.
qreal sigmaForBlurRadius(qreal blurRadius);

// A soft drop shadow of a rounded box, drawn outside and under the box. Shadows of one size are
// blurred once and reused.
void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, const QColor& color,
                     const QPointF& offset, qreal blurRadius);

}  // namespace quorvalen
