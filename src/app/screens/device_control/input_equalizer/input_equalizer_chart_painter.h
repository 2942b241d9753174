#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <vector>

class QPainter;

namespace quorvalen {

class InputEqualizerChartState;
class SystemViewFormat;
struct QuorvalenTheme;

// The chart layer: panel, grid, ruler, trails, curve with its fill, knobs and marks.
class InputEqualizerChartPainter {
public:
    static void paint(QPainter& painter, QSizeF size, const InputEqualizerChartState& state,
                      const QuorvalenTheme& theme, const SystemViewFormat& format);
    // A monotone cubic curve through the points (rising x).
    static QPainterPath smoothCurveThrough(const std::vector<QPointF>& points);
    // The blend of the bass and mid way colours across the plot at x.
    static QColor neonAt(double x, double left, double width);
};

// The layer above the chart: a stem and a turning open ring for every gain on its way.
class PendingPainter {
public:
    static void paint(QPainter& painter, QSizeF size, const InputEqualizerChartState& state, double spin,
                      const QColor& pending);
};

}  // namespace quorvalen
