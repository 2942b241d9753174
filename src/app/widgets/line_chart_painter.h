#pragma once

#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <vector>

#include "widgets/line_chart_data.h"

class QPainter;

namespace quorvalen {

// Draws a LineChartData over a plot of the given size, from the painter's origin: zones, grid, then each
// series' area, shadow and line. Runs whose x never goes back are rasterised directly; others, and
// series with a gradient stroke or a special area, go through QPainter paths.
class LineChartPainter {
public:
    void paint(QPainter& painter, const QSizeF& size, const LineChartData& data);

    // The runs of a point list between gaps, mapped to pixels; runs of one point are dropped.
    static std::vector<std::vector<QPointF>> pixelRuns(const LineChartData& data, const LineChartSeries& series,
                                                       const QSizeF& size);
    // One run as straight segments or as cubic pieces with control points at smoothness times half the
    // span of the neighbours; overshoot prevention keeps every control point inside its piece's y range.
    static QPainterPath runPath(const std::vector<QPointF>& run, const LineChartSeries& series);
    // The same run as a polyline, each cubic piece cut into pieces of about two pixels.
    static std::vector<QPointF> runPolyline(const std::vector<QPointF>& run, const LineChartSeries& series);

private:
    static std::vector<QPointF> controlOffsets(const std::vector<QPointF>& run, const LineChartSeries& series);
    // QPainter's path for a run whose x goes back: 0 area, 1 shadow, 2 line.
    void paintSlow(QPainter& painter, const std::vector<QPointF>& run, const LineChartSeries& series, const QSizeF& size,
                   const LineChartData& data, int pass);
    void paintGrid(QPainter& painter, const QSizeF& size, const LineChartData& data) const;
    void paintShadow(QPainter& painter, const QPainterPath& line, const LineChartSeries& series, const QSizeF& size);

    // The frame is drawn here first, then onto the target in one go.
    QImage frame_;
};

}  // namespace quorvalen
