/*
 * Checks a line chart at three depths: the helpers that turn points into runs, paths and grid
 * values, the pixels that the painter and its raster routines produce, and the widget with its
 * stacking and mouse gestures. The picture tests build a LineChartData by hand or with labFrame,
 * draw it through paint or render, and compare the result with set colours or with a second
 * drawing of the same data. Painters kept over several frames are held against fresh ones, so a
 * frame may not depend on what was drawn before it. The gesture tests run on a virtual scheduler,
 * which lets the long-press delay pass by a call instead of a wait.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <cmath>
#include <functional>

#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "widgets/line_chart.h"
#include "widgets/line_chart_raster.h"

namespace quorvalen {
namespace {

using Kind = LineChartTouchKind;

// Fields not set here keep the defaults of LineChartSeries, so a test that wants an area, a
// gradient or a shadow adds it to the returned value.
LineChartSeries seriesOf(std::vector<QPointF> points, bool smoothed = true) {
    LineChartSeries s;
    s.points = std::move(points);
    s.color = Qt::white;
    s.width = 2.0;
    s.smoothed = smoothed;
    return s;
}

// The data painted over a plot of the image's size, on black.
QImage painted(const LineChartData& data, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so the fill is needed before
    // anything see-through is blended onto it.
    image.fill(Qt::black);
    QPainter painter(&image);
    // A temporary painter has no earlier frame behind it, which is what lets this picture serve as
    // the reference for a kept painter.
    LineChartPainter().paint(painter, QSizeF(size), data);
    painter.end();
    return image;
}

// Each cubic piece of a path with its two end points and control points.
struct Piece {
    QPointF from, c1, c2, to;
};
// Relies on how QPainterPath stores a cubic: one CurveToElement holding the first control point,
// then two data elements with the second control point and the end. The start is the element just
// before. A move followed by two cubics has seven elements, and gives the pieces 0 to 3 and 3 to
// 6. Moves and straight lines are skipped.
std::vector<Piece> cubicPieces(const QPainterPath& path) {
    std::vector<Piece> pieces;
    for (int i = 1; i + 2 < path.elementCount(); ++i) {
        if (path.elementAt(i).type != QPainterPath::CurveToElement) continue;
        const auto at = [&](int k) { return QPointF(path.elementAt(k).x, path.elementAt(k).y); };
        pieces.push_back({at(i - 1), at(i), at(i + 1), at(i + 2)});
        // Steps over the two data elements; with the loop's own increment, the next index is the
        // element after this cubic.
        i += 2;
    }
    return pieces;
}

// Gives the largest distance by which a control point lies above or below the y range of its
// piece's two ends, or 0 when none does. For ends at y 10 and 50 and a control point at 55, the
// result is 5. Since the curve stays inside the hull, this bounds the overshoot of the drawn line
// from above.
double maxOvershoot(const std::vector<QPointF>& run, bool prevent) {
    // The points go to runPath separately, so the series here carries style only and can stay
    // empty.
    LineChartSeries s = seriesOf({});
    s.preventOvershoot = prevent;
    double worst = 0.0;
    for (const Piece& p : cubicPieces(LineChartPainter::runPath(run, s))) {
        const double lo = std::min(p.from.y(), p.to.y());
        const double hi = std::max(p.from.y(), p.to.y());
        // A cubic stays inside the hull of its control points.
        for (double y : {p.c1.y(), p.c2.y()}) worst = std::max({worst, lo - y, y - hi});
    }
    return worst;
}

TEST(LineChartPath, SmoothedPiecesNeverLeaveTheRangeOfTheirTwoPoints) {
    const std::vector<std::vector<QPointF>> runs = {
        // A peak, a plateau and a step: the shapes that overshoot without the rule.
        {{0, 50}, {10, 10}, {20, 50}, {30, 50}, {40, 50}, {50, 90}, {60, 90}},
        {{0, 0}, {5, 100}, {10, 0}, {15, 100}, {20, 0}},
        {{0, 10}, {10, 20}, {20, 80}, {30, 81}, {40, 10}},
        // Uneven spacing.
        {{0, 0}, {1, 40}, {30, 45}, {31, 0}, {80, 5}},
    };
    for (const auto& run : runs) {
        // The small tolerance allows for rounding when control points are computed to lie exactly
        // on the limit.
        EXPECT_LE(maxOvershoot(run, true), 1e-9);
    }
    // Without this check the loop above would also pass on shapes that never overshoot in the
    // first place.
    EXPECT_GT(maxOvershoot(runs[0], false), 1.0) << "the fixture overshoots without the rule";
    // One cubic piece per pair of neighbours, through the points themselves.
    LineChartSeries s = seriesOf({});
    const auto pieces = cubicPieces(LineChartPainter::runPath(runs[2], s));
    // Five points make four pieces. The assertion stops the test before an index that might not
    // exist is read.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[1].from, QPointF(10, 20));
    EXPECT_EQ(pieces[1].to, QPointF(20, 80));
    s.smoothed = false;
    // An unsmoothed run is made of straight lines, which cubicPieces skips, so nothing is left.
    EXPECT_TRUE(cubicPieces(LineChartPainter::runPath(runs[2], s)).empty());
}

TEST(LineChartPath, AGapOrAnUnplaceablePointSplitsTheLineAndLonePointsDrawNothing) {
    LineChartData data;
    data.minX = 0;
    data.maxX = 10;
    data.minY = 0;
    data.maxY = 10;
    // A NaN y beside a usable x must split the line just as a gap does, although the point was not
    // made by lineChartGap.
    const double nan = std::nan("");
    struct Case {
        std::vector<QPointF> points;
        std::vector<std::size_t> runLengths;
    };
    // Runs of one point are dropped: in the third case {3, 1} stands between two gaps and adds no
    // length, and in the fourth {0, 1} is cut off by the NaN, leaving only the last two points.
    // Gaps at either end, as in the fifth, add no empty runs.
    const Case cases[] = {
        {{{0, 1}, {1, 2}, {2, 3}}, {3}},
        {{{0, 1}, {1, 2}, lineChartGap(), {3, 1}, {4, 2}}, {2, 2}},
        {{{0, 1}, {1, 2}, lineChartGap(), {3, 1}, lineChartGap(), {5, 1}, {6, 1}}, {2, 2}},
        {{{0, 1}, {1, nan}, {2, 3}, {3, 3}}, {2}},
        {{lineChartGap(), {1, 1}, {2, 2}, lineChartGap()}, {2}},
    };
    for (const Case& c : cases) {
        const auto runs = LineChartPainter::pixelRuns(data, seriesOf(c.points), QSizeF(100, 100));
        // Comparing the whole list of lengths checks the number of runs as well as their sizes.
        std::vector<std::size_t> lengths;
        for (const auto& r : runs) lengths.push_back(r.size());
        EXPECT_EQ(lengths, c.runLengths);
    }
    // y grows downwards on screen.
    const auto runs = LineChartPainter::pixelRuns(data, seriesOf({{0, 0}, {10, 10}}), QSizeF(200, 100));
    // The lowest value lands on the bottom edge, at the full height of 100, and the highest on row
    // 0, while x is stretched from 10 units to 200 pixels.
    EXPECT_EQ(runs[0][0], QPointF(0, 100));
    EXPECT_EQ(runs[0][1], QPointF(200, 0));
}

TEST(LineChartGrid, AutomaticSpacingIsANiceNumberWithALineAtZero) {
    // The argument is the length of the visible range. The four cases give spacings that split it
    // into three to five steps, for example 40 / 10 = 4 and 12 / 2.5 = 4.8.
    EXPECT_DOUBLE_EQ(line_chart::automaticInterval(40.0), 10.0);
    EXPECT_DOUBLE_EQ(line_chart::automaticInterval(3.0), 1.0);
    EXPECT_DOUBLE_EQ(line_chart::automaticInterval(2.0), 0.5);
    EXPECT_DOUBLE_EQ(line_chart::automaticInterval(12.0), 2.5);
    EXPECT_EQ(line_chart::gridValues(-20, 20, 10), (std::vector<double>{-20, -10, 0, 10, 20}));
    // Lines sit on multiples of the interval, not on steps counted from the lower bound: from -17
    // the first is -10, which keeps one at zero.
    EXPECT_EQ(line_chart::gridValues(-17, 23, 10), (std::vector<double>{-10, 0, 10, 20}));
    // 0.1 has no exact binary form, so adding it up could lose the last line or leave a tiny
    // residue in the middle. The count must still be seven, and the middle value must compare
    // equal to 0.
    EXPECT_EQ(line_chart::gridValues(-0.3, 0.3, 0.1).size(), 7u);
    EXPECT_EQ(line_chart::gridValues(-0.3, 0.3, 0.1)[3], 0.0);
    // A range of no length gives no lines at all.
    EXPECT_TRUE(line_chart::gridValues(5, 5, 1).empty());
}

TEST(LineChartPainting, BackgroundGridStylePerValueAndGapsShowInThePicture) {
    LineChartData data;
    data.minX = 0;
    data.maxX = 1;
    data.minY = -1;
    data.maxY = 1;
    data.background = QColor(10, 10, 12);
    data.grid.vertical.show = false;
    data.grid.horizontal.interval = 0.5;
    data.grid.horizontal.styleFor = [](double v) {
        // The style is chosen from the grid value by a tolerance instead of equality, so a small
        // rounding error would still count as the zero line.
        return std::abs(v) < 1e-3 ? LineChartLineStyle{QColor(200, 0, 0), 1.0} : LineChartLineStyle{QColor(0, 0, 200), 1.0};
    };
    // On a plot 200 pixels wide, the gap between x = 0.4 and x = 0.6 covers columns 80 to 120, so
    // column 100 is used below to look past both the line and its area.
    LineChartSeries line = seriesOf({{0.0, 0.5}, {0.4, 0.5}, lineChartGap(), {0.6, 0.5}, {1.0, 0.5}}, false);
    line.color = QColor(0, 255, 0);
    line.width = 3.0;
    line.area = LineChartArea{QColor(0, 255, 0, 70), QColor(0, 255, 0, 0)};
    data.series.push_back(line);
    // With 101 rows, value v lands at (1 - v) / 2 * 101: 0.5 at 25.25, 0 at 50.5 and -0.5 at
    // 75.75. The sampled rows 25, 50 and 75 therefore lie under the strokes.
    const QImage image = painted(data, QSize(200, 101));
    image.save(testing::screenshotFile("line_chart_gap_and_grid"));
    const int lineRow = 25;  // y = 0.5
    EXPECT_EQ(image.pixelColor(40, lineRow), QColor(0, 255, 0));
    EXPECT_NE(image.pixelColor(100, lineRow).green(), 255) << "no line across the gap";
    EXPECT_EQ(image.pixelColor(100, 50), QColor(200, 0, 0)) << "the zero line has its own style";
    EXPECT_EQ(image.pixelColor(100, 75), QColor(0, 0, 200));
    // Both pixels are on row 40, below the line's level. Column 40 has the line above it and
    // column 100 has the gap.
    EXPECT_GT(image.pixelColor(40, 40).green(), image.pixelColor(100, 40).green()) << "area under the line only";
    // Row 90 lies between the grid lines at -0.5 and -1, and column 100 is in the gap, so the
    // background must appear unblended.
    EXPECT_EQ(image.pixelColor(100, 90), QColor(10, 10, 12));
}

TEST(LineChartPainting, ZonesGradientStrokeAndAnAreaToABaselineOnBothSides) {
    LineChartData data;
    data.minX = 0;
    data.maxX = 1;
    data.minY = -1;
    data.maxY = 1;
    data.grid.vertical.show = data.grid.horizontal.show = false;
    // The two zones meet at x = 0.5, which is column 100, and leave no part of the plot without a
    // zone.
    data.zones = {{0.0, 0.5, QColor(0, 0, 90)}, {0.5, 1.0, QColor(0, 90, 0)}};
    // From +0.8 on the left down to -0.8 on the right, crossing the baseline in the middle.
    LineChartSeries line = seriesOf({{0.0, 0.8}, {1.0, -0.8}}, false);
    line.width = 4.0;
    line.strokeGradient = {QColor(255, 0, 0), QColor(0, 0, 255)};
    line.area = LineChartArea{};
    line.area->baselineY = 0.0;
    // Two equal colours make the tint the same across the plot, so the checks below depend only on
    // where the area is, not on the column.
    line.area->horizontal = {QColor(255, 255, 255, 120), QColor(255, 255, 255, 120)};
    data.series.push_back(line);
    const QImage image = painted(data, QSize(200, 101));
    image.save(testing::screenshotFile("line_chart_zones_gradient_baseline"));
    // At column 20 the line is at 0.64, row 18, so the area spans rows 18 to 50 and row 95 shows
    // the bare zone. At column 180 the line is at -0.64, row 83, and row 5 is likewise outside.
    EXPECT_EQ(image.pixelColor(20, 95), QColor(0, 0, 90)) << "left zone, outside the area";
    EXPECT_EQ(image.pixelColor(180, 5), QColor(0, 90, 0)) << "right zone, outside the area";
    // The zones have no red, so red can only come from the tint: white at alpha 120 over 0 gives
    // about 120, above the limit of 90.
    EXPECT_GT(image.pixelColor(20, 40).red(), 90) << "area above the baseline on the left";
    EXPECT_GT(image.pixelColor(180, 60).red(), 90) << "area below the baseline on the right";
    // Column 10 is x = 0.05, where the line is at 0.72, row 14. Column 190 mirrors it at -0.72,
    // row 87. Both samples are on the stroke.
    const QColor left = image.pixelColor(10, 14);
    const QColor right = image.pixelColor(190, 87);
    EXPECT_GT(left.red(), left.blue()) << "the stroke starts in the first colour";
    EXPECT_GT(right.blue(), right.red()) << "and ends in the last";
}

// A curve of the lab's look (line, area, shadow) over 20 Hz .. 20 kHz, lifted by `lift`.
LineChartSeries labCurve(int seed, int bands, double lift) {
    LineChartSeries s;
    // The seed picks the hue and, further down, the phase of the waves, so curves with different
    // small seeds differ in colour as well as shape. Seed 7 gives hue 280.
    s.color = QColor::fromHsv(seed * 40 % 360, 200, 255);
    s.width = 2.5;
    s.area = LineChartArea{QColor::fromHsv(seed * 40 % 360, 200, 255, 70), QColor::fromHsv(seed * 40 % 360, 200, 255, 0)};
    s.shadow = LineChartShadow{QColor::fromHsv(seed * 40 % 360, 200, 255, 90), 4.0};
    for (int i = 0; i < bands; ++i) {
        // x is the base-10 logarithm of the frequency: the first point is log10(20), about 1.301,
        // and the last is 3 higher, the logarithm of 20000. bands must be at least 2, since bands
        // - 1 is the divisor.
        const double x = std::log10(20.0) + 3.0 * i / (bands - 1);
        // A slow wave of height 6 carries a ripple of 0.3 that changes from point to point, so
        // neighbouring segments differ in slope.
        s.points.emplace_back(x, 6.0 * std::sin(x * 3.0 + seed) + 0.3 * std::sin(i * 2.1 + seed) + lift);
    }
    return s;
}

// Four saved graphs under a live curve at `live`, on a dark plot with a zone and a grid.
LineChartData labFrame(double live, double range, const QColor& gridColor) {
    LineChartData data;
    data.minX = std::log10(20.0);
    data.maxX = std::log10(20000.0);
    data.minY = -range;
    data.maxY = range;
    data.background = QColor(10, 10, 12);
    // The colour is captured by value, because the function lives on in the returned data after
    // the gridColor reference may have ended.
    data.grid.horizontal.styleFor = [gridColor](double) { return LineChartLineStyle{gridColor, 0.5}; };
    data.zones.push_back({std::log10(20.0), std::log10(60.0), QColor(255, 255, 255, 20)});
    // The live curve is added last, so it is drawn over the others and series.back() means the
    // live curve. The tests that replace it rely on this order.
    for (int s = 0; s < 4; ++s) data.series.push_back(labCurve(s, 300, -3.0 * s));
    data.series.push_back(labCurve(7, 300, live));
    return data;
}

// Saved graphs under a live curve: one painter kept over a sequence of frames draws each exactly as a
// fresh painter does, whatever changed since the previous frame (the live curve, a saved graph, its colour,
// a gap, the grid's style, the range, the size).
TEST(LineChartPainting, AKeptPainterDrawsEveryFrameAsAFreshOneDoes) {
    const auto curve = labCurve;
    QColor gridColor(40, 40, 40);
    const auto frame = [&](double live, double range) { return labFrame(live, range, gridColor); };
    struct Step {
        const char* what;
        std::function<void(LineChartData&)> change;
        QSize size{480, 200};
    };
    double live = 0.0;
    // The steps build on each other, and the lambdas also move the shared live height, so their
    // order matters: the live curve goes to 1.5, 3, -1 and then 1. Reordering or removing a step
    // changes what the later ones start from.
    const std::vector<Step> steps{
        {"first frame", [](LineChartData&) {}},
        {"the same frame again", [](LineChartData&) {}},
        {"the live curve moves", [&](LineChartData& d) { d.series.back() = curve(7, 300, live += 1.5); }},
        {"it moves again", [&](LineChartData& d) { d.series.back() = curve(7, 300, live += 1.5); }},
        {"the first saved graph moves under the others", [&](LineChartData& d) { d.series[0] = curve(0, 300, 0.7); }},
        {"a saved graph changes colour", [](LineChartData& d) { d.series[1].color = Qt::white; }},
        {"a saved graph gets a gap", [](LineChartData& d) { d.series[2].points[150] = lineChartGap(); }},
        {"a saved graph is hidden", [](LineChartData& d) { d.series.erase(d.series.begin()); }},
        {"a saved graph comes back", [&](LineChartData& d) { d.series.insert(d.series.begin(), curve(0, 300, 0)); }},
        {"the grid's style changes", [&](LineChartData&) { gridColor = QColor(90, 0, 0); }},
        {"the range changes", [](LineChartData& d) { d.minY = -30, d.maxY = 30; }},
        {"the live curve only", [&](LineChartData& d) { d.series.back() = curve(7, 300, live -= 4.0); }},
        {"the plot grows", [](LineChartData&) {}, QSize(520, 230)},
        {"the live curve on the new size", [&](LineChartData& d) { d.series.back() = curve(7, 300, live += 2.0); }},
    };
    // This one painter lives through all the steps; whatever it keeps from one frame must not show
    // in the next.
    LineChartPainter kept;
    LineChartData data = frame(live, 20.0);
    for (const Step& step : steps) {
        // The range and the series are taken out before data is rebuilt and then put back, so a
        // change made in one step stays in force for those after it. Once the range is set to 30,
        // for example, the following frames keep it.
        const double range = data.maxY;
        std::vector<LineChartSeries> series = data.series;
        data = frame(live, range);
        data.series = std::move(series);
        step.change(data);
        // Set again after the step, because the frame built above captured the old gridColor and
        // the grid step changes only the variable. Without this the new colour would first appear
        // one frame late.
        data.grid.horizontal.styleFor = [gridColor](double) { return LineChartLineStyle{gridColor, 0.5}; };
        QImage image(step.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        kept.paint(painter, QSizeF(step.size), data);
        painter.end();
        const QImage fresh = painted(data, step.size);
        // QImage compares contents, so a single differing pixel fails the step.
        EXPECT_TRUE(image == fresh) << step.what;
    }
}

// What a frame gives back covers every pixel that differs from the frame before, at both pixel ratios, whatever
// changed; a frame drawn as before gives back nothing, and a live curve that moves a little gives back a band
// along it, not the plot.
TEST(LineChartPainting, AFrameGivesBackEveryPixelItChangedAndLittleMore) {
    const QColor grid(40, 40, 40);
    const QSize size(480, 200);
    struct Step {
        const char* what;
        std::function<void(LineChartData&)> change;
        // Largest share of the plot given back; 1 for any.
        double atMost = 1.0;
    };
    double live = 0.0;
    // Unlike in the previous test, data is carried on whole from step to step. The bounds of 0.2
    // stand where only a small move or a single point is involved; the live move over the gradient
    // graph has no bound, so nothing is claimed about its share.
    const std::vector<Step> steps{
        {"first frame", [](LineChartData&) {}},
        {"the same frame again", [](LineChartData&) {}, 0.0},
        {"the live curve moves a little", [&](LineChartData& d) { d.series.back() = labCurve(7, 300, live += 0.05); }, 0.2},
        {"and again", [&](LineChartData& d) { d.series.back() = labCurve(7, 300, live += 0.05); }, 0.2},
        {"one band of it jumps", [&](LineChartData& d) { d.series.back().points[150].ry() += 4.0; }, 0.2},
        {"it moves a lot", [&](LineChartData& d) { d.series.back() = labCurve(7, 300, live -= 6.0); }},
        {"a saved graph changes colour", [](LineChartData& d) { d.series[1].color = Qt::white; }},
        {"the live curve moves over it", [&](LineChartData& d) { d.series.back() = labCurve(7, 300, live += 0.05); }, 0.2},
        {"a saved graph drawn by the painter's paths", [](LineChartData& d) { d.series[0].strokeGradient = {Qt::red, Qt::blue}; }},
        {"the live curve over it", [&](LineChartData& d) { d.series.back() = labCurve(7, 300, live += 0.05); }},
        {"the live curve goes", [](LineChartData& d) { d.series.pop_back(); }},
        {"the range changes", [](LineChartData& d) { d.minY = -30, d.maxY = 30; }},
    };
    for (const qreal ratio : {1.0, 2.0}) {
        // The lambdas hold live by reference, so the height left by the first ratio would
        // otherwise carry over into the second.
        live = 0.0;
        LineChartPainter painter;
        LineChartData data = labFrame(live, 20.0, grid);
        QImage before;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (ratio == 1.0 ? " at ratio 1" : " at ratio 2"));
            step.change(data);
            const QRegion changed = painter.render(QSizeF(size), ratio, data);
            // A deep copy is taken, as before has to keep this frame's pixels while the painter
            // goes on to draw the next one.
            const QImage now = painter.frame().copy();
            ASSERT_EQ(now.size(), size * ratio);
            // The comparison with a fresh painter shows that the frame itself is right; the count
            // below then shows that the reported region is.
            LineChartPainter fresh;
            fresh.render(QSizeF(size), ratio, data);
            EXPECT_TRUE(now == fresh.frame()) << "the frame is a fresh one's";
            if (!before.isNull()) {
                int missed = 0;
                // The region is in logical pixels and the images are in device pixels, so the
                // coordinates are divided by the ratio and truncated. At ratio 2, device column
                // 301 belongs to logical column 150.
                for (int y = 0; y < now.height(); ++y)
                    for (int x = 0; x < now.width(); ++x)
                        if (now.pixel(x, y) != before.pixel(x, y) &&
                            !changed.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio))))
                            ++missed;
                EXPECT_EQ(missed, 0) << "changed pixels outside what was given back";
            } else {
                // With no frame before it, the first render must give back the whole plot, in
                // logical size at either ratio.
                EXPECT_EQ(changed, QRegion(QRect(QPoint(0, 0), size)));
            }
            // The rectangles of a QRegion don't overlap, so their areas can simply be added. A
            // share of 0.2 allows 19200 of the 96000 logical pixels, and a share of 0 demands an
            // empty region.
            long area = 0;
            for (const QRect& r : changed) area += long(r.width()) * r.height();
            EXPECT_LE(area, step.atMost * size.width() * size.height());
            // A bounded step does change the picture, so an empty region there would mean that the
            // change went unnoticed.
            if (step.atMost > 0.0 && step.atMost < 1.0) EXPECT_GT(area, 0);
            before = now;
        }
    }
}

// The wide path blends every pixel value as d * inverse / 255 rounded, plus the source, as the baseline's
// four-wide path does; runs of one to three eights.
TEST(LineChartRaster, TheAvx2SpansBlendAsTheBaselineDoes) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    std::vector<std::uint32_t> sources{0x00000000u, 0x46460a14u, 0x01010000u, 0xfe102030u};
    // Every alpha, with channels no greater than it as premultiplied colours have.
    for (std::uint32_t alpha = 1; alpha < 256; ++alpha) sources.push_back(alpha << 24 | alpha / 2 << 16 | alpha / 3 << 8 | alpha);
    for (const std::uint32_t source : sources) {
        const std::uint32_t inverse = 255 - (source >> 24);
        std::vector<std::uint32_t> pixels(256), expected(256);
        for (std::uint32_t v = 0; v < 256; ++v) {
            // Each channel runs through its values in its own way, so lanes that got swapped would
            // show. The upper three take all 256 values, as multiplying by the odd 7 only reorders
            // them; the lowest takes 0 to 85.
            pixels[v] = v << 24 | (255 - v) << 16 | (v * 7 % 256) << 8 | v / 3;
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Division by 255 in integers, rounded to nearest: for a channel of 200 and an
                // inverse of 185, 37000 + 128 = 37128, plus 145 is 37273, and shifted by 8 that is
                // 145, where 37000 / 255 is 145.1.
                const std::uint32_t t = (pixels[v] >> shift & 0xff) * inverse + 0x80;
                // The source is premultiplied and is added unscaled. The scaled pixel is at most
                // inverse and the source channel at most alpha, so the sum stays within 255 and
                // can't carry into the next channel.
                out |= (((t + (t >> 8)) >> 8) + (source >> shift & 0xff)) << shift;
            }
            expected[v] = out;
        }
        // 17 is not a multiple of eight: 16 pixels must be blended and the last one left to the
        // caller, which the returned count reports.
        for (const int length : {8, 17, 256}) {
            std::vector<std::uint32_t> run = pixels;
            const int done = detail::blendLineChartRunAvx2(run.data(), length, source, inverse);
            EXPECT_EQ(done, length / 8 * 8);
            // Looks at all 256 pixels, not just the run, so a write past the blended part is
            // caught too.
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(run[k], k < done ? expected[k] : pixels[k]) << std::hex << source << " pixel " << std::dec << k;
        }
    }
#else
    GTEST_SKIP() << "not x86-64";
#endif
}

// Rows of eight pixels, each blended with its own value as the columns' baseline does: d * inverse / 255 rounded
// as x * a, then (t + (t >> 8) + 128) >> 8, plus the value; a zero value leaves the pixel as it was.
TEST(LineChartRaster, TheAvx2RowsOfColumnsBlendAsTheBaselineDoes) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    // 256 rows of a 10-pixel-wide image: every pixel value against every alpha, in eight lanes.
    constexpr int kStride = 10;
    std::vector<std::uint32_t> image(256 * kStride), values(256 * 8), expected;
    for (int r = 0; r < 256; ++r)
        for (int j = 0; j < kStride; ++j) {
            const std::uint32_t v = static_cast<std::uint32_t>(r + j * 31) % 256;
            image[r * kStride + j] = v << 24 | (255 - v) << 16 | (v * 7 % 256) << 8 | v / 3;
        }
    for (int r = 0; r < 256; ++r)
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t alpha = static_cast<std::uint32_t>(r * 8 + j) % 256;
            // Zero values are scattered so that they fall in different lanes from row to row, next
            // to lanes that do blend.
            values[r * 8 + j] = (r + j) % 5 == 0 ? 0u : alpha << 24 | alpha / 2 << 16 | alpha / 3 << 8 | alpha;
        }
    expected = image;
    for (int r = 0; r < 256; ++r)
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t sp = values[r * 8 + j];
            // A zero value needs no special case here: the inverse is 255, and a channel of 200
            // gives 51000 + 199 + 128 = 51327, which shifts back to 200.
            const std::uint32_t inverse = 255 - (sp >> 24);
            std::uint32_t& d = expected[r * kStride + 1 + j];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t t = (d >> shift & 0xff) * inverse;
                // The 0x80 is added after the shifted term, not before it as in the span test, and
                // the two can differ by one. For a channel of 253 and an inverse of 191 this gives
                // 189, the span formula 190. The formulas must therefore not be merged.
                out |= (((t + (t >> 8) + 0x80) >> 8) + (sp >> shift & 0xff)) << shift;
            }
            d = out;
        }
    detail::blendLineChartRowsAvx2(image.data() + 1, kStride, 256, values.data());
    // The loop covers the border columns as well, where expected still holds the untouched image.
    for (int k = 0; k < 256 * kStride; ++k)
        ASSERT_EQ(image[k], expected[k]) << "row " << k / kStride << " pixel " << k % kStride;
#else
    GTEST_SKIP() << "not x86-64";
#endif
}

// Every instruction set the raster can take draws the same pixels: a kept painter's frames (the live curve moving
// over saved graphs, among them a jagged one whose columns lie far apart) at both pixel ratios, on the widest path
// and capped to AVX2 and to the baseline.
TEST(LineChartRaster, EveryPathDrawsTheSamePixels) {
    LineChartData data = labFrame(0.0, 20.0, QColor(40, 40, 40));
    LineChartSeries jagged = labCurve(5, 600, 2.0);
    // Three points are raised by 9 and the next four lowered by 9, in turn, which makes steep
    // jumps between neighbours.
    for (std::size_t i = 0; i < jagged.points.size(); ++i) jagged.points[i].ry() += i % 7 < 3 ? 9.0 : -9.0;
    // Inserted among the saved graphs, so that the live curve stays last and series.back() below
    // still replaces it.
    data.series.insert(data.series.begin() + 2, jagged);
    const auto frames = [&](LineChartRasterPath path) {
        // The limit is set on the class, not on a painter, so it holds for whatever is drawn until
        // it is set again. It is lifted at the end of this lambda, before the assertions that
        // could leave the test early.
        LineChartRaster::limitPath(path);
        std::vector<QImage> drawn;
        for (const qreal ratio : {1.0, 2.0}) {
            // One painter per ratio is kept over the three live heights, so the frames after the
            // first are drawn by a painter that already holds one.
            LineChartPainter painter;
            for (const double live : {0.0, 1.5, -4.0}) {
                data.series.back() = labCurve(7, 300, live);
                // 483 is not a multiple of eight, and neither is 966 at ratio 2, so full-width
                // rows end in a remainder.
                painter.render(QSizeF(483, 211), ratio, data);
                drawn.push_back(painter.frame().copy());
            }
        }
        LineChartRaster::limitPath(LineChartRasterPath::avx512);
        return drawn;
    };
    const std::vector<QImage> widest = frames(LineChartRasterPath::avx512);
    for (const LineChartRasterPath path : {LineChartRasterPath::avx2, LineChartRasterPath::baseline}) {
        const std::vector<QImage> capped = frames(path);
        ASSERT_EQ(capped.size(), widest.size());
        for (std::size_t i = 0; i < widest.size(); ++i)
            EXPECT_TRUE(capped[i] == widest[i]) << "path " << static_cast<int>(path) << ", frame " << i;
    }
}

TEST(LineChartPainting, ALineWhoseXGoesBackIsDrawnToo) {
    LineChartData data;
    data.minX = 0;
    data.maxX = 100;
    data.minY = 0;
    data.maxY = 100;
    data.grid.vertical.show = data.grid.horizontal.show = false;
    // A Z: right along the top, back down to the left, right along the bottom.
    LineChartSeries z = seriesOf({{10, 80}, {90, 80}, {10, 20}, {90, 20}}, false);
    z.color = QColor(255, 255, 255);
    z.width = 3.0;
    data.series.push_back(z);
    const QImage image = painted(data, QSize(100, 100));
    EXPECT_EQ(image.pixelColor(50, 20).red(), 255) << "top stroke";
    EXPECT_EQ(image.pixelColor(50, 50).red(), 255) << "the diagonal going back";
    EXPECT_EQ(image.pixelColor(50, 80).red(), 255) << "bottom stroke";
    EXPECT_EQ(image.pixelColor(50, 35).red(), 0);
}

// A diagonal gradient as a picture (a gradient filled over another region may round differently).
QImage backdropPicture(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(200, 40, 90));
    g.setColorAt(1, QColor(20, 160, 230));
    p.fillRect(image.rect(), g);
    return image;
}

// A window-like backdrop, so any pixel painted from the wrong layer shows.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        // The picture is built once per size and then copied, so a repaint of a part shows the
        // same pixels as a repaint of the whole.
        if (picture_.size() != size()) picture_ = backdropPicture(size());
        QPainter(this).drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// Something half see-through over part of the chart.
class Veil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour must match the one the expected picture uses for the veil in the widget test.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 90)); }
};

// An opaque chart with rounded corners (painted alone, its see-through corner pixels by the widget just above it)
// shows in its window exactly what the see-through chart drawn through the rounded clip over the backdrop showed:
// at first, moved, resized, with a veil above it and raised over the veil.
TEST(LineChartWidget, AnOpaqueRoundedChartShowsWhatASeeThroughOneShowed) {
    testing::VirtualScheduler scheduler;
    Backdrop window;
    window.resize(420, 320);
    // The chart is a local object with a parent. Declared after window, it is destroyed first and
    // leaves the parent's child list, so window doesn't delete it a second time.
    LineChart chart(scheduler, &window);
    const double radius = 14.0;
    chart.setCornerRadius(radius);
    LineChartData data = labFrame(0.0, 20.0, QColor(40, 40, 40));
    // The area reaches the bottom corners.
    data.series.back() = labCurve(7, 300, 15.0);
    chart.setData(data);
    chart.setGeometry(5, 7, 300, 200);
    // Owned by window. As the later child it is stacked above the chart until raise() is called.
    auto* veil = new Veil(&window);
    veil->setGeometry(300, 200, 120, 100);
    veil->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(chart.testAttribute(Qt::WA_OpaquePaintEvent));
    // Builds the reference without widgets: backdrop, then chart and veil in stacking order.
    // Everything is read by reference at call time, so the same lambda follows the chart's later
    // position, size and data.
    const auto expected = [&](bool veiled, bool chartOnTop) {
        QImage image = backdropPicture(window.size());
        QPainter p(&image);
        const auto drawChart = [&] {
            p.save();
            p.translate(chart.pos());
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(chart.size())), radius, radius);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(clip);
            LineChartPainter().paint(p, QSizeF(chart.size()), data);
            p.restore();
        };
        if (!chartOnTop) drawChart();
        if (veiled) p.fillRect(veil->geometry(), QColor(255, 255, 255, 90));
        if (chartOnTop) drawChart();
        return image;
    };
    // Converted to the format of the reference, so that pixel values can be compared directly.
    const auto shown = [&] { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    // Walks the size of a and reads b at the same places, so both images must have the same size.
    const auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    EXPECT_EQ(differing(shown(), expected(false, false)), 0) << "at first";
    const QRegion corners = chart.seeThroughCorners();
    ASSERT_FALSE(corners.isEmpty());
    // One pixel beyond the radius of 14 is allowed: at a width of 300 a rectangle must end before
    // column 15 or start at column 285 or later, and the same holds for the rows.
    const int side = static_cast<int>(radius) + 1;
    for (const QRect& r : corners) {
        const bool inCorner = (r.right() < side || r.left() >= chart.width() - side) &&
                              (r.bottom() < side || r.top() >= chart.height() - side);
        EXPECT_TRUE(inCorner) << r.x() << "," << r.y();
    }
    EXPECT_FALSE(chart.mask().intersects(corners)) << "the chart's mask leaves the corners out";
    chart.move(40, 30);
    EXPECT_EQ(differing(shown(), expected(false, false)), 0) << "moved";
    chart.resize(340, 240);
    EXPECT_EQ(differing(shown(), expected(false, false)), 0) << "resized";
    veil->show();
    EXPECT_EQ(differing(shown(), expected(true, false)), 0) << "under a veil";
    // The corner pixels now have to show the veil over the backdrop, no longer the backdrop alone.
    chart.raise();
    EXPECT_EQ(differing(shown(), expected(true, true)), 0) << "raised over the veil";
    // The same widget goes from opaque to see-through. The attribute and the corner region must
    // both be withdrawn, while the window still matches the reference.
    data.background = Qt::transparent;
    chart.setData(data);
    EXPECT_FALSE(chart.testAttribute(Qt::WA_OpaquePaintEvent)) << "a see-through plot is a see-through chart";
    EXPECT_TRUE(chart.seeThroughCorners().isEmpty());
    EXPECT_EQ(differing(shown(), expected(true, true)), 0) << "see-through";
}

struct Recorder {
    std::vector<LineChartTouchEvent> events;
    // Drops the positions, so that a gesture can be compared as a plain sequence of kinds.
    std::vector<Kind> kinds() const {
        std::vector<Kind> k;
        for (const auto& e : events) k.push_back(e.kind);
        return k;
    }
};

class LineChartTouchTest : public ::testing::Test {
public:
    void SetUp() override {
        chart.resize(300, 200);
        chart.show();
        QObject::connect(&chart, &LineChart::touched, [this](const LineChartTouchEvent& e) { recorder.events.push_back(e); });
    }
    // Sends a move with the left button held. sendEvent delivers it before returning, so what the
    // chart emits directly is recorded by the next line of a test.
    void moveTo(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &move);
    }
    // Declared before chart, which takes it in its constructor; members are destroyed in reverse
    // order, so the scheduler also outlives the chart.
    testing::VirtualScheduler scheduler;
    LineChart chart{scheduler};
    Recorder recorder;
};

TEST_F(LineChartTouchTest, MouseGesturesGiveTheRawTapPanAndLongPressEvents) {
    struct Case {
        const char* name;
        std::function<void(LineChartTouchTest&)> gesture;
        std::vector<Kind> expected;
    };
    const Case cases[] = {
        {"click",
         [](LineChartTouchTest& t) {
             // Moving one pixel between press and release still counts as a tap, and the pan that
             // was opened alongside it is cancelled.
             QTest::mousePress(&t.chart, Qt::LeftButton, {}, {50, 60});
             QTest::mouseRelease(&t.chart, Qt::LeftButton, {}, {51, 60});
         },
         {Kind::tapDown, Kind::panDown, Kind::tapUp, Kind::panCancel}},
        {"drag",
         [](LineChartTouchTest& t) {
             QTest::mousePress(&t.chart, Qt::LeftButton, {}, {50, 60});
             // Two pixels are too few to start a pan and give no event. The move to 70 then ends
             // the tap, starts the pan and already brings the first update; the move to 90 brings
             // the second.
             t.moveTo({52, 60});
             t.moveTo({70, 62});
             t.moveTo({90, 64});
             QTest::mouseRelease(&t.chart, Qt::LeftButton, {}, {90, 64});
         },
         {Kind::tapDown, Kind::panDown, Kind::tapCancel, Kind::panStart, Kind::panUpdate, Kind::panUpdate, Kind::panEnd}},
        {"long press",
         [](LineChartTouchTest& t) {
             QTest::mousePress(&t.chart, Qt::LeftButton, {}, {50, 60});
             // The delay passes while the button is held still, so the long press wins over tap
             // and pan, and the later move is reported as a long-press move.
             t.scheduler.advance(LineChart::kLongPressDelay);
             t.moveTo({80, 60});
             QTest::mouseRelease(&t.chart, Qt::LeftButton, {}, {80, 60});
         },
         {Kind::tapDown, Kind::panDown, Kind::tapCancel, Kind::panCancel, Kind::longPressStart, Kind::longPressMoveUpdate,
          Kind::longPressEnd}},
        {"lost while dragging",
         [](LineChartTouchTest& t) {
             QTest::mousePress(&t.chart, Qt::LeftButton, {}, {50, 60});
             t.moveTo({80, 60});
             // Hiding the chart ends the drag with a cancel, so the release that follows must add
             // no panEnd.
             t.chart.hide();
             QTest::mouseRelease(&t.chart, Qt::LeftButton, {}, {80, 60});
         },
         {Kind::tapDown, Kind::panDown, Kind::tapCancel, Kind::panStart, Kind::panUpdate, Kind::panCancel}},
        {"cancelled before moving",
         [](LineChartTouchTest& t) {
             QTest::mousePress(&t.chart, Qt::LeftButton, {}, {50, 60});
             t.chart.cancelGesture();
             // Lets the whole delay pass after the cancel, to show that no long press is still
             // waiting to start.
             t.scheduler.advance(LineChart::kLongPressDelay);
         },
         {Kind::tapDown, Kind::panDown, Kind::tapCancel, Kind::panCancel}},
        {"right button",
         [](LineChartTouchTest& t) {
             QTest::mousePress(&t.chart, Qt::RightButton, {}, {50, 60});
             QTest::mouseRelease(&t.chart, Qt::RightButton, {}, {50, 60});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        // The case that hides the chart would otherwise leave it hidden for those after it.
        chart.show();
        c.gesture(*this);
        EXPECT_EQ(recorder.kinds(), c.expected);
        // Every gesture must leave the chart idle, or its state would run into the next case.
        EXPECT_FALSE(chart.gestureActive());
    }
}

TEST_F(LineChartTouchTest, EventsCarryTheirLocalPositionAndCancelsHaveNone) {
    QTest::mousePress(&chart, Qt::LeftButton, {}, {50, 60});
    moveTo({90, 70});
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, {95, 71});
    // Stops here unless there are six events, as the indexes below rely on it. Their order is
    // tapDown, panDown, tapCancel, panStart, panUpdate, panEnd.
    ASSERT_EQ(recorder.events.size(), 6u);
    EXPECT_EQ(recorder.events[0].position, QPointF(50, 60));
    EXPECT_FALSE(recorder.events[2].position.has_value()) << "tap cancel";
    EXPECT_EQ(recorder.events[3].position, QPointF(90, 70));
    // The end carries the place of the release, not that of the last move.
    EXPECT_EQ(recorder.events[5].position, QPointF(95, 71));
}

}  // namespace
}  // namespace quorvalen
