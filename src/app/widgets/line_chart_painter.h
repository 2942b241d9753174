#pragma once

#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <vector>

#include "widgets/line_chart_data.h"

class QPainter;

namespace quorvalen {

// Draws a LineChartData over a plot of the given size, from the painter's origin.
class LineChartPainter {
public:
    void paint(QPainter& painter, const QSizeF& size, const LineChartData& data);

    // The runs of a point list between gaps, mapped to pixels; runs of one point are dropped.
    static std::vector<std::vector<QPointF>> pixelRuns(const LineChartData& data, const LineChartSeries& series,
                                                       const QSizeF& size);
    // One run as straight segments or as cubic pieces with control points at smoothness times half the
    // span of the neighbours; overshoot prevention keeps every control point inside its piece's y range.
    static QPainterPath runPath(const std::vector<QPointF>& run, const LineChartSeries& series);

private:
    void paintGrid(QPainter& painter, const QSizeF& size, const LineChartData& data) const;
    void paintShadow(QPainter& painter, const QPainterPath& line, const LineChartSeries& series, const QSizeF& size);
};

}  // namespace quorvalen
