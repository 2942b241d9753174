/*
 * Draws a chart cursor as a vertical line with markers where the values meet it. Line and markers
 * share one x, taken from the cursor's fraction of the plot width, and markerY() turns each value
 * into a height or rejects it. Later markers cover earlier ones, so coherence lies lowest.
 */
#include "screens/landing/widgets/cursor_painter.h"

#include <QPainter>
#include <cmath>

namespace quorvalen {

// The y axis points down, so the top value maps to 0: for a range of -60 to 20 and a height of
// 400, the value 0 lands at 20 / 80 * 400 = 100.
std::optional<double> CursorPainter::markerY(const ChartCursor& cursor, double value, double height) {
    // The negated comparison also rejects an empty range, which would divide by zero, and bounds
    // that are NaN.
    if (!std::isfinite(value) || value < cursor.minY || value > cursor.maxY || !(cursor.maxY > cursor.minY))
        return std::nullopt;
    return (cursor.maxY - value) / (cursor.maxY - cursor.minY) * height;
}

namespace {
void disc(QPainter& p, const QPointF& c, double radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, radius, radius);
}
void ring(QPainter& p, const QPointF& c, double radius, const QColor& color) {
    p.setPen(QPen(color, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
}
}  // namespace

void CursorPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = cursor_.fraction() * size.width();
    painter.setPen(QPen(lineColor_, 1.0));
    painter.drawLine(QPointF(x, 0.0), QPointF(x, size.height()));
    if (cursor_.coherence) {
        if (const auto y = markerY(cursor_, cursor_.coherence->y, size.height())) {
            disc(painter, {x, *y}, 3.5, cursor_.coherence->color);
            ring(painter, {x, *y}, 4.5, ringColor_);
        }
    }
    // Saved graphs in list order, then the live curve on top.
    for (int pass = 0; pass < 2; ++pass) {
      for (const ChartCursorCurve& curve : cursor_.curves) {
        // Pass 0 takes the labelled curves, pass 1 those without a label.
        if (curve.label.has_value() != (pass == 0)) continue;
        if (curve.phaseY) {
            if (const auto y = markerY(cursor_, *curve.phaseY, size.height())) {
                disc(painter, {x, *y}, 6.0, ringColor_);
                ring(painter, {x, *y}, 4.0, curve.phaseColor);
            }
        }
        if (curve.magnitudeDb) {
            if (const auto y = markerY(cursor_, *curve.magnitudeDb, size.height())) {
                disc(painter, {x, *y}, 4.5, curve.magnitudeColor);
                ring(painter, {x, *y}, 5.5, ringColor_);
            }
        }
      }
    }
    painter.restore();
}

}  // namespace quorvalen
