#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QSizeF>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "widgets/line_chart_data.h"
#include "widgets/line_chart_raster.h"

class QPainter;

namespace quorvalen {

// Draws a LineChartData over a plot of the given size, from the painter's origin: zones, grid, then each
// series' area, shadow and line. Runs whose x never goes back are rasterised directly; others, and
// series with a gradient stroke or a special area, go through QPainter paths.
// The frame as it stood after the background, grid and the leading series that did not change since the
// previous paint is kept, so a chart whose last series alone moves (saved graphs under a live curve)
// draws only what follows them; the pixels are the same as a full drawing's. A series drawn as before on
// the same base is blended again from the marks it left, without working out its shape.
class LineChartPainter {
public:
    void paint(QPainter& painter, const QSizeF& size, const LineChartData& data);
    // Draws the frame for this size, ratio and data into frame() and gives back what differs from the frame
    // drawn before, in the plot's coordinates: all of it for a first frame or one of another size or base, the
    // pixels that changed when the series after the kept ones alone moved, nothing when the data draws as before.
    // Without compare a frame drawn anew is said to differ everywhere.
    QRegion render(const QSizeF& size, qreal ratio, const LineChartData& data, bool compare = true);
    const QImage& frame() const { return frame_; }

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
    void paintShadow(QPainter& painter, const QPainterPath& line, const LineChartSeries& series, const QSizeF& size);

    struct GridLine {
        bool vertical = true;
        double at = 0.0;
        QColor color;
        double width = 0.0;
        bool operator==(const GridLine&) const = default;
    };
    // What the background and grid of a frame are drawn from; a frame on another base starts anew.
    struct Base {
        QSizeF size;
        QSize pixels;
        qreal ratio = 1.0;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        QColor background;
        std::vector<std::tuple<double, double, QColor>> zones;
        std::vector<GridLine> lines;
        bool operator==(const Base&) const = default;
    };
    static Base baseOf(const QSizeF& size, const QSize& pixels, qreal ratio, const LineChartData& data);
    void paintBase(const Base& base);
    // What a series blended, per pass (area, shadow, line) and run; kept only when all its runs are fast.
    struct SeriesMarks {
        bool kept = false;
        std::vector<LineChartRaster::Marks> passes[3];
    };
    // What is still to be blended into the frame, in order, band of rows by band of rows so that a band stays in
    // the processor's cache while every series blends into it: the kept frame put back into a rectangle, a call's
    // marks, or the frame so far kept.
    struct Step {
        enum class Kind { restore, marks, keep } kind;
        const LineChartRaster::Marks* marks = nullptr;
        QRect rect;
    };
    void blendSteps(LineChartRaster& raster);
    // A series whose runs are all fast adds its marks to the steps; another is drawn at once after them.
    void paintSeries(LineChartRaster& raster, const LineChartSeries& series, const QSizeF& size,
                     const LineChartData& data, qreal ratio, SeriesMarks& marks, bool same);
    std::vector<Step> steps_;

    // The frame is drawn here first, then onto the target in one go; the one before it is kept beside it, so the
    // next frame is drawn over the older of the two and compared with the newer.
    QImage frame_;
    QImage back_;
    // For each of the two: the kept frame it was drawn over (its version) and where the series after the kept
    // ones blended on it (none when one of them left no marks), outside of which it is the kept frame.
    struct Over {
        int kept = -1;
        std::optional<QRect> moving;
    };
    Over frameOver_;
    Over backOver_;
    // The frame after the base and the first keptCount_ series of drawn_, and its version.
    QImage kept_;
    int keptVersion_ = 0;
    int keptCount_ = -1;
    Base base_;
    std::vector<LineChartSeries> drawn_;
    std::vector<SeriesMarks> marks_;
};

}  // namespace quorvalen
