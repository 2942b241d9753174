#pragma once

#include <QColor>
#include <QSizeF>

#include "screens/landing/charts/chart_cursor.h"

class QPainter;

namespace quorvalen {

// The cursor line across the plot and the markers of every value at it: saved graphs first, the
// live curve on top; a value outside the y range gets no marker.
class CursorPainter {
public:
    CursorPainter(const ChartCursor& cursor, QColor lineColor, QColor ringColor)
        : cursor_(cursor), lineColor_(lineColor), ringColor_(ringColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;

    // The marker's height for a value, none outside minY..maxY.
    static std::optional<double> markerY(const ChartCursor& cursor, double value, double height);

private:
    const ChartCursor& cursor_;
    QColor lineColor_;
    QColor ringColor_;
};

}  // namespace quorvalen
