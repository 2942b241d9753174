#pragma once

#include <QColor>
#include <QPointF>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace quorvalen {

// A point whose x and y are both not-a-number interrupts the line.
inline QPointF lineChartGap() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}
bool isLineChartGap(const QPointF& point);

// Vertical gradient under a line, from the top of the plot to its bottom. With a baseline the area lies
// between the line and that y value, on both sides of it; with horizontal colours it is filled with
// those spread evenly from the plot's left edge to its right edge instead.
struct LineChartArea {
    QColor top;
    QColor bottom;
    std::optional<double> baselineY;
    std::vector<QColor> horizontal;
};

// A blurred copy of the line drawn beneath it.
struct LineChartShadow {
    QColor color;
    double blurRadius = 4.0;
};

struct LineChartSeries {
    std::vector<QPointF> points;
    QColor color;
    double width = 2.0;
    // Cubic curve through the points; straight segments otherwise.
    bool smoothed = true;
    double smoothness = 0.35;
    // Keeps each curve piece inside the y range of its two points.
    bool preventOvershoot = true;
    bool roundCaps = true;
    std::optional<LineChartArea> area;
    std::optional<LineChartShadow> shadow;
    // Colours spread evenly from the plot's left edge to its right edge; the plain colour when empty.
    std::vector<QColor> strokeGradient;
};

// A vertical band over the full height of the plot, drawn under the grid.
struct LineChartZone {
    double fromX = 0.0;
    double toX = 0.0;
    QColor color;
};

struct LineChartLineStyle {
    QColor color;
    double width = 0.5;
};

// Grid lines at multiples of the interval inside the range; an automatic interval when none.
struct LineChartGridAxis {
    bool show = true;
    std::optional<double> interval;
    // Style of the line at a value; a fixed thin line when empty.
    std::function<LineChartLineStyle(double value)> styleFor;
};

struct LineChartGrid {
    LineChartGridAxis vertical;
    LineChartGridAxis horizontal;
};

// What a line chart draws: series in drawing order (the last on top) on fixed ranges, inside the
// plot only.
struct LineChartData {
    std::vector<LineChartSeries> series;
    double minX = 0.0;
    double maxX = 1.0;
    double minY = 0.0;
    double maxY = 1.0;
    LineChartGrid grid;
    std::vector<LineChartZone> zones;
    QColor background = Qt::transparent;
};

namespace line_chart {
// Whether two series draw the same: points compared bit for bit (gaps are equal to gaps).
bool sameSeries(const LineChartSeries& a, const LineChartSeries& b);
// A "nice" spacing (1, 2, 2.5 or 5 times a power of ten) giving about five lines over the span.
double automaticInterval(double span);
// The grid values of one axis: multiples of the interval inside min..max.
std::vector<double> gridValues(double min, double max, double interval);
}  // namespace line_chart

}  // namespace quorvalen
