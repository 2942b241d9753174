#pragma once

#include <QRect>
#include <QRectF>
#include <functional>

class QImage;
class QPainter;
class QPoint;

namespace quorvalen {

// Runs `draw`, an unantialiased fill or image draw, once per band of rows across `reach` (what it covers, in the
// painter's coordinates), each under a clip rect of whole device rows. Qt's raster engine hands a call of many
// spans to its thread pool, which costs more than the spans; in bands each call has few, and the pixels are the
// same. Not for strokes: under a clip the engine strokes otherwise. Drawn at once where the painter antialiases
// or clips already, the reach is short, or this is a thread of the pool (which the engine never hands off from).
void paintInBands(QPainter& painter, const QRectF& reach, const std::function<void()>& draw);

// Clips the painter to its whole device where it clips nothing yet and only shifts (the caller's restore ends it;
// under a scale the engine strokes some shapes otherwise when clipped). Unclipped, Qt
// 6.4's raster engine hands the spans of each long antialiased stroke to its thread pool, which costs about fifteen
// times the stroke itself; under a clip rect it draws them at once. Nothing outside the device shows, so the
// pixels are the same.
void clipToDevice(QPainter& painter);

// True while the painter only shifts by whole pixels.
bool shiftsByWholePixels(const QPainter& painter);

// Draws the source part of the image at the point, in bands of a few rows where the painter only shifts:
// the engine hands blits of many rows to its thread pool, which costs more than the blit.
void drawImageInBands(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source);

}  // namespace quorvalen
