#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <vector>

namespace quorvalen {

// Rasterises polylines whose x never goes back for a premultiplied ARGB32 image, column by column:
// antialiased strokes by distance to the line, glows as a blurred band around it, and vertical gradient
// areas below it, as the premultiplied pixels to blend, which apply blends into the image. The work per
// series grows with the pixels it covers, not with the number of its points.
// The widest instruction set the raster blends with (measurements of a narrower one on a wider processor
// cap it before drawing).
enum class LineChartRasterPath { baseline, avx2, avx512 };

class LineChartRaster {
public:
    // The premultiplied pixels one call blends in, kept so that the same curve on an image of the same
    // size can be drawn again by blending alone.
    struct Marks {
        // count values blended down column x from row y, into column x + 1 too when paired.
        struct Column {
            int x, y, count, offset;
            bool pair;
        };
        // Eight neighbouring columns from x laid out by rows: eight values a row from offset down from row y (a
        // zero value leaves its pixel as it was).
        struct Block {
            int x, y, rows, offset;
        };
        // Row y from x0 to x1 (excluded) blended with one colour.
        struct Span {
            int y, x0, x1;
            std::uint32_t color;
        };
        // Blocks and columns lie each inside one band of kBandRows rows, in order of their bands: those of band k
        // from index blockBands[k] to blockBands[k + 1] (columnBands likewise).
        std::vector<Column> columns;
        std::vector<std::uint32_t> values;
        std::vector<Block> blocks;
        std::vector<std::uint32_t> blockValues;
        std::vector<int> blockBands;
        std::vector<int> columnBands;
        // In row order.
        std::vector<Span> spans;
        void clear();
        // Lays eight unpaired columns or four pairs side by side out as a block where most of its cells blend
        // something, and notes the bounds.
        void finish();
        // The pixels blended, as a rectangle (empty when none).
        QRect bounds() const { return bounds_; }

    private:
        QRect bounds_;
    };

    // The rows of a band: marks are blended a band at a time by whoever wants the band to stay in the cache.
    static constexpr int kBandRows = 32;

    explicit LineChartRaster(QImage& image);

    static void limitPath(LineChartRasterPath widest);
    // The widest path the processor has, no wider than the limit.
    static LineChartRasterPath path();

    static bool isXMonotone(const std::vector<QPointF>& polyline);

    // Each drawing call puts what it would blend into the marks; apply blends them.
    void stroke(const std::vector<QPointF>& polyline, double width, const QColor& color, Marks& marks);
    // The band of the stroke blurred with the given sigma, as a shadow under it.
    void glow(const std::vector<QPointF>& polyline, double width, const QColor& color, double sigma, Marks& marks);
    // From the line down to the bottom edge, coloured from top (row 0) to bottom (last row).
    void fillArea(const std::vector<QPointF>& polyline, const QColor& top, const QColor& bottom, Marks& marks);
    // Blends marks made on an image of this size, on rows first..last - 1 only: blocks and columns, then spans.
    void apply(const Marks& marks, int first, int last);
    void apply(const Marks& marks) { apply(marks, 0, height_); }
    int height() const { return height_; }
    int width() const { return width_; }

private:
    // Per column the lowest and highest y of the line inside it; empty columns have lo > hi.
    void columnExtents(const std::vector<QPointF>& polyline, int first, int last);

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

namespace detail {
// Blends the whole eights of a run as the baseline does and returns how many pixels that was.
int blendLineChartRunAvx2(std::uint32_t* d, int n, std::uint32_t src, std::uint32_t inverse);
// Blends rows of eight pixels, each pixel with its own value (zero leaves it as it was), as the columns do.
void blendLineChartRowsAvx2(std::uint32_t* row, int stride, int rows, const std::uint32_t* values);
// The whole sixteens of a run, as the baseline does; how many pixels that was.
int blendLineChartRunAvx512(std::uint32_t* d, int n, std::uint32_t src, std::uint32_t inverse);
}  // namespace detail

}  // namespace quorvalen
