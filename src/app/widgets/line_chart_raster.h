#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <cstdint>
#include <vector>

namespace quorvalen {

// Draws polylines whose x never goes back straight into a premultiplied ARGB32 image, column by
// column: antialiased strokes by distance to the line, glows as a blurred band around it, and
// vertical gradient areas below it. The work per series grows with the pixels it covers, not with
// the number of its points.
class LineChartRaster {
public:
    explicit LineChartRaster(QImage& image);

    static bool isXMonotone(const std::vector<QPointF>& polyline);

    void stroke(const std::vector<QPointF>& polyline, double width, const QColor& color);
    // The band of the stroke blurred with the given sigma, as a shadow under it.
    void glow(const std::vector<QPointF>& polyline, double width, const QColor& color, double sigma);
    // From the line down to the bottom edge, coloured from top (row 0) to bottom (last row).
    void fillArea(const std::vector<QPointF>& polyline, const QColor& top, const QColor& bottom);

private:
    // Per column the lowest and highest y of the line inside it; empty columns have lo > hi.
    void columnExtents(const std::vector<QPointF>& polyline, int first, int last);
    void blend(int x, int y, std::uint32_t premultiplied, int coverage);

    struct Segment {
        float ax, ay, dx, dy, inverseLength;
        // The y range within reach of the segment.
        float top, bottom;
    };

    QImage& image_;
    std::uint32_t* bits_;
    int stride_;
    int width_;
    int height_;
    std::vector<float> lo_;
    std::vector<float> hi_;
    std::vector<float> top_;
    std::vector<int> start_;
    std::vector<char> startsAt_;
    std::vector<std::uint32_t> rowColor_;
    std::vector<std::pair<int, int>> runs_;
    std::vector<Segment> segments_;
    std::vector<float> best_;
};

}  // namespace quorvalen
