#pragma once

#include <QRectF>
#include <functional>

class QPainter;

namespace quorvalen {

// Runs `draw`, an unantialiased fill or image draw, once per band of rows across `reach` (what it covers, in the
// painter's coordinates), each under a clip rect of whole device rows. Qt's raster engine hands a call of many
// spans to its thread pool, which costs more than the spans; in bands each call has few, and the pixels are the
// same. Not for strokes: under a clip the engine strokes otherwise. Drawn at once where the painter antialiases
// or clips already, or the reach is short.
void paintInBands(QPainter& painter, const QRectF& reach, const std::function<void()>& draw);

}  // namespace quorvalen
