#pragma once

#include <QImage>
#include <QRect>
#include <functional>

class QPainter;

namespace quorvalen {

// A transparent picture of `area` (in device pixels at `ratio`), painted antialiased by `draw` in the logical
// coordinates the area covers. A null image for an empty area.
QImage paintedLayer(const QRect& area, qreal ratio, const std::function<void(QPainter&)>& draw);

// The bounds of the pixels of a premultiplied picture that are not fully clear; null when none are.
QRect inkBounds(const QImage& image);

}  // namespace quorvalen
