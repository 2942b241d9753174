/*
 * Draws a chart into an image and copies that image to the target, redoing as little work as it
 * can between frames. Each render resolves background, zones and grid into a comparable base,
 * counts the leading series that are unchanged, and starts either from the kept frame or from a
 * freshly painted base. Series become marks queued in steps_, which blendSteps later applies in
 * order, while runs the raster cannot take are painted directly once the queue is flushed. The two
 * frame buffers swap roles on every drawn frame, so the new one can be compared with its
 * predecessor to find the changed region.
 */
#include "widgets/line_chart_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <memory>

#include "widgets/image_blur.h"
#include "widgets/line_chart_raster.h"

namespace quorvalen {

// Both coordinates are tested with isnan because a NaN never equals anything, itself included. A
// point with just one NaN is no gap here; pixelRuns breaks the line at it by a separate test.
bool isLineChartGap(const QPointF& point) { return std::isnan(point.x()) && std::isnan(point.y()); }

namespace line_chart {

// Rounds a fifth of the span up to the next nice step. A span of 60 gives rough 12, power 10 and
// fraction 1.2, so the interval is 20; a span of 40 gives 8, power 1 and fraction 8, which passes
// every step and yields 10.
double automaticInterval(double span) {
    // The negated comparison also catches NaN, and the early return keeps zero and negative spans
    // away from the logarithm.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double rough = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    double nice = 10.0;
    if (fraction <= 1.0) nice = 1.0;
    else if (fraction <= 2.0) nice = 2.0;
    else if (fraction <= 2.5) nice = 2.5;
    else if (fraction <= 5.0) nice = 5.0;
    return nice * power;
}

// Each value is computed as k times the interval rather than by repeated addition, so rounding
// errors do not build up along the axis. For 3..21 and interval 5, k starts at ceil(0.6) = 1 and
// the values are 5, 10, 15 and 20. An empty range or an interval that is not positive gives no
// values.
std::vector<double> gridValues(double min, double max, double interval) {
    std::vector<double> values;
    if (!(max > min) || !(interval > 0.0) || !std::isfinite(max - min)) return values;
    // A tolerance relative to the interval, so that a line lying exactly on min or max is not lost
    // to rounding.
    const double epsilon = interval * 1e-9;
    for (double k = std::ceil((min - epsilon) / interval);; k += 1.0) {
        const double v = k * interval;
        // The cap bounds the work for a tiny interval, and it also ends the loop when k is so
        // large that adding 1 no longer changes it.
        if (v > max + epsilon || values.size() >= 1000) break;
        // Snaps a value next to zero to exactly 0.0, which also turns a negative zero from ceil
        // into a plain one before a style callback sees it.
        values.push_back(std::abs(v) < epsilon ? 0.0 : v);
    }
    return values;
}

namespace {

// Bytes are compared because a gap's NaNs would make equal lists look different under ==. The
// price is that 0.0 and -0.0 count as different, which merely causes a redraw. The empty test
// comes first since data() may be null for an empty vector.
bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QPointF)) == 0);
}

}  // namespace

// render reuses old pixels and marks on the strength of this answer, so a new field of
// LineChartSeries that affects drawing has to be compared here too. The point list comes last
// because it is the longest comparison and the cheap ones before it can settle the matter.
bool sameSeries(const LineChartSeries& a, const LineChartSeries& b) {
    const auto sameArea = [](const LineChartArea& x, const LineChartArea& y) {
        return x.top == y.top && x.bottom == y.bottom && x.baselineY == y.baselineY && x.horizontal == y.horizontal;
    };
    const auto sameShadow = [](const LineChartShadow& x, const LineChartShadow& y) {
        return x.color == y.color && x.blurRadius == y.blurRadius;
    };
    return a.color == b.color && a.width == b.width && a.smoothed == b.smoothed && a.smoothness == b.smoothness &&
           a.preventOvershoot == b.preventOvershoot && a.roundCaps == b.roundCaps &&
           a.area.has_value() == b.area.has_value() && (!a.area || sameArea(*a.area, *b.area)) &&
           a.shadow.has_value() == b.shadow.has_value() && (!a.shadow || sameShadow(*a.shadow, *b.shadow)) &&
           a.strokeGradient == b.strokeGradient && samePoints(a.points, b.points);
}

}  // namespace line_chart

namespace {

// Maps a value linearly onto 0..length without clamping: 15 in 10..20 over 300 gives 150, and
// values outside the range land outside the length. An empty or reversed range gives 0 instead of
// a division by zero.
double scaled(double value, double min, double max, double length) {
    return max > min ? (value - min) / (max - min) * length : 0.0;
}

// Colours spread evenly across the plot's width.
QLinearGradient horizontalGradient(const std::vector<QColor>& colors, double width) {
    QLinearGradient gradient(0.0, 0.0, width, 0.0);
    const std::size_t n = colors.size();
    // Three colours sit at 0, 0.5 and 1. A single colour needs its own case, as its position would
    // otherwise be 0 / 0.
    for (std::size_t i = 0; i < n; ++i) gradient.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), colors[i]);
    return gradient;
}

// What the raster does not draw: gradient strokes and areas to a baseline or in horizontal colours.
bool needsPainterPath(const LineChartSeries& series) {
    return !series.strokeGradient.empty() ||
           (series.area && (series.area->baselineY || !series.area->horizontal.empty()));
}

// The callback runs for each grid value on each render, from baseOf, because its result is what
// tells whether the base changed.
LineChartLineStyle styleAt(const LineChartGridAxis& axis, double value) {
    if (axis.styleFor) return axis.styleFor(value);
    return {QColor(255, 255, 255, 40), 0.5};
}

}  // namespace

// Works in logical pixels with y flipped, since data y grows upwards: in a plot 200 high with y
// range 0..10, the value 10 maps to 0 and 0 maps to 200. Points outside the ranges are kept, so a
// line leaves the plot at the right slope.
std::vector<std::vector<QPointF>> LineChartPainter::pixelRuns(const LineChartData& data, const LineChartSeries& series,
                                                              const QSizeF& size) {
    std::vector<std::vector<QPointF>> runs;
    std::vector<QPointF> run;
    auto flush = [&] {
        // One point has no segment to draw. The clear that follows drops such a point and also
        // puts a moved-from vector back into a known empty state.
        if (run.size() >= 2) runs.push_back(std::move(run));
        run.clear();
    };
    run.reserve(series.points.size());
    for (const QPointF& p : series.points) {
        if (isLineChartGap(p)) {
            flush();
            continue;
        }
        // A point with one coordinate missing cannot be placed; it breaks the line too.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            flush();
            continue;
        }
        run.emplace_back(scaled(p.x(), data.minX, data.maxX, size.width()),
                         size.height() - scaled(p.y(), data.minY, data.maxY, size.height()));
    }
    // The last run has no gap after it, so it must be flushed here.
    flush();
    return runs;
}

// Gives one offset per point: the curve leaves run[i] towards run[i] + offset and arrives from
// run[i] - offset, so neighbouring pieces share a tangent. With smoothness 0.35 and neighbours 20
// pixels apart in x, the offset is 20 * 0.175 = 3.5 in x. At either end the point stands in for
// its absent neighbour, leaving the single adjoining segment.
std::vector<QPointF> LineChartPainter::controlOffsets(const std::vector<QPointF>& run, const LineChartSeries& series) {
    const std::size_t n = run.size();
    std::vector<QPointF> offsets(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& prev = run[i == 0 ? 0 : i - 1];
        const QPointF& next = run[i + 1 < n ? i + 1 : n - 1];
        QPointF d = (next - prev) * (series.smoothness / 2.0);
        if (series.preventOvershoot) {
            // Screen y grows downwards; the rule is the same either way.
            const double before = run[i].y() - prev.y();
            const double after = next.y() - run[i].y();
            if (i == 0 || i + 1 == n) {
                const double segment = i == 0 ? after : before;
                // An end point on a level segment, or with an offset pointing against it, gets a
                // horizontal tangent, since any other would leave the segment's y range.
                if (segment == 0.0 || d.y() * segment < 0.0) d.setY(0.0);
                const double limit = std::abs(segment);
                // Both components shrink by the same factor to keep the tangent's direction: (3.5,
                // 8) with a limit of 4 becomes (1.75, 4).
                if (std::abs(d.y()) > limit) d *= limit / std::abs(d.y());
            } else if (before * after <= 0.0) {
                // At a peak, a valley or next to a level segment, a sloping tangent would carry
                // the curve past the point on one side, so it is made horizontal.
                d.setY(0.0);
            } else {
                // The offset serves both adjoining pieces, so the shorter rise sets the limit.
                // With rises of 10 and 2 and smoothness 0.35, y would be 12 * 0.175 = 2.1 and is
                // scaled down to 2.
                const double limit = std::min(std::abs(before), std::abs(after));
                if (std::abs(d.y()) > limit) d *= limit / std::abs(d.y());
            }
        }
        offsets[i] = d;
    }
    return offsets;
}

// Used for painter drawing; runPolyline must follow the same choice between straight and curved
// and the same control points, or a series would change shape when it switches between the two
// ways of drawing. Two points make a straight line even when smoothing is on.
QPainterPath LineChartPainter::runPath(const std::vector<QPointF>& run, const LineChartSeries& series) {
    QPainterPath path;
    if (run.empty()) return path;
    path.moveTo(run.front());
    const std::size_t n = run.size();
    if (!series.smoothed || n < 3) {
        for (std::size_t i = 1; i < n; ++i) path.lineTo(run[i]);
        return path;
    }
    const std::vector<QPointF> offsets = controlOffsets(run, series);
    for (std::size_t i = 1; i < n; ++i) path.cubicTo(run[i - 1] + offsets[i - 1], run[i] - offsets[i], run[i]);
    return path;
}

// Flattens the curve for the raster, which takes point lists. The result is also what isXMonotone
// is asked about, so a curve is judged by the shape that would be drawn and not by its original
// points.
std::vector<QPointF> LineChartPainter::runPolyline(const std::vector<QPointF>& run, const LineChartSeries& series) {
    if (!series.smoothed || run.size() < 3) return run;
    const std::vector<QPointF> offsets = controlOffsets(run, series);
    std::vector<QPointF> out;
    out.reserve(run.size() * 2);
    out.push_back(run.front());
    for (std::size_t i = 1; i < run.size(); ++i) {
        const QPointF p0 = run[i - 1];
        const QPointF p1 = run[i - 1] + offsets[i - 1];
        const QPointF p2 = run[i] - offsets[i];
        const QPointF p3 = run[i];
        // Enough pieces that the curve stays within about a quarter pixel of them.
        const QPointF chord = p3 - p0;
        const double length = std::hypot(chord.x(), chord.y());
        double deviation = 0.0;
        if (length > 0.0) {
            for (const QPointF& c : {p1, p2}) {
                const QPointF v = c - p0;
                // The cross product divided by the chord's length is the control point's distance
                // from the chord, a measure of how far the piece bends. A piece with coinciding
                // ends skips this and stays a single segment.
                deviation = std::max(deviation, std::abs(v.x() * chord.y() - v.y() * chord.x()) / length);
            }
        }
        // The error of a flattened curve falls with the square of the piece count, hence the root:
        // a deviation of 4 pixels gives sqrt(16) = 4 pieces. The clamp gives a straight piece one
        // segment and holds the cost of a strongly bent one to 32.
        const int pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(deviation / 0.25))), 1, 32);
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            const double u = 1.0 - t;
            // At k = pieces, u is 0 and the sum is exactly p3, so the original points stay on the
            // line and pieces join without a seam. Starting at k = 1 avoids repeating the shared
            // point.
            out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
        }
    }
    return out;
}

// Resolves the grid into finished lines, because the style callbacks are std::function objects and
// cannot be compared, while their resulting colours and widths can. Equality of two bases then
// decides whether earlier frames are of use.
LineChartPainter::Base LineChartPainter::baseOf(const QSizeF& size, const QSize& pixels, qreal ratio,
                                                const LineChartData& data) {
    // Fully transparent backgrounds are reduced to one colour, so that a difference in their
    // hidden colour channels does not force a new base.
    Base base{size, pixels, ratio, data.minX, data.maxX, data.minY, data.maxY,
              data.background.alpha() > 0 ? data.background : QColor(Qt::transparent), {}, {}};
    for (const LineChartZone& zone : data.zones) base.zones.emplace_back(zone.fromX, zone.toX, zone.color);
    const auto add = [&](const LineChartGridAxis& axis, bool vertical, double min, double max, double length) {
        if (!axis.show) return;
        const double interval = axis.interval.value_or(line_chart::automaticInterval(max - min));
        for (double value : line_chart::gridValues(min, max, interval)) {
            const LineChartLineStyle style = styleAt(axis, value);
            // Invisible lines are left out of the base altogether, so changes among them cause no
            // redraw.
            if (style.width <= 0.0 || style.color.alpha() == 0) continue;
            const double at = scaled(value, min, max, length);
            base.lines.push_back({vertical, vertical ? at : size.height() - at, style.color, style.width});
        }
    };
    add(data.grid.vertical, true, data.minX, data.maxX, size.width());
    add(data.grid.horizontal, false, data.minY, data.maxY, size.height());
    return base;
}

// Expects frame_ to have its size and device pixel ratio set already, as the drawing is in logical
// coordinates. The painter ends with this function, before the raster writes to the same image.
void LineChartPainter::paintBase(const Base& base) {
    // The buffer may still hold an older frame; fill replaces its pixels even when the background
    // is transparent, where painting over them would leave them showing.
    frame_.fill(base.background);
    QPainter painter(&frame_);
    const QSizeF& size = base.size;
    for (const auto& [fromX, toX, color] : base.zones) {
        // Clipped to the plot: a zone from 12 to 30 on the range 10..20 over 100 pixels runs from
        // 20 to 100. A reversed zone, or one wholly outside, ends up with right <= left and is
        // skipped.
        const double left = std::max(0.0, scaled(fromX, base.minX, base.maxX, size.width()));
        const double right = std::min(size.width(), scaled(toX, base.minX, base.maxX, size.width()));
        if (right > left) painter.fillRect(QRectF(left, 0.0, right - left, size.height()), color);
    }
    for (const GridLine& line : base.lines) {
        painter.setPen(QPen(line.color, line.width));
        if (line.vertical) painter.drawLine(QPointF(line.at, 0.0), QPointF(line.at, size.height()));
        else painter.drawLine(QPointF(0.0, line.at), QPointF(size.width(), line.at));
    }
}

// Draws the line in the shadow colour on a transparent layer, blurs it and scales it up onto the
// frame. The caller must have checked that the series has a shadow.
void LineChartPainter::paintShadow(QPainter& painter, const QPainterPath& line, const LineChartSeries& series,
                                   const QSizeF& size) {
    const LineChartShadow& shadow = *series.shadow;
    if (shadow.color.alpha() == 0) return;
    const qreal sigma = sigmaForBlurRadius(shadow.blurRadius);
    // Room for half the stroke, three sigmas of blur and a pixel of antialiasing, so the shadow
    // does not end in a visible edge at the layer's border.
    const qreal margin = series.width / 2.0 + 3.0 * sigma + 1.0;
    // The rectangle of the control points encloses the curve and is cheaper to get than its exact
    // bounds.
    QRectF area = line.controlPointRect().adjusted(-margin, -margin, margin, margin);
    // Points far outside the plot would otherwise call for a huge layer. The margin is kept around
    // the plot because a line just outside it can still cast its blur inside.
    area = area.intersected(QRectF(QPointF(-margin, -margin), size + QSizeF(2 * margin, 2 * margin)));
    if (area.isEmpty()) return;
    // Drawn and blurred at half size: the blur hides the lost detail.
    constexpr qreal scale = 0.5;
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.setPen(QPen(shadow.color, series.width, Qt::SolidLine, series.roundCaps ? Qt::RoundCap : Qt::FlatCap,
                      Qt::RoundJoin));
        p.drawPath(line);
    }
    // The layer has half the plot's resolution, so the sigma is halved with it.
    const QImage blurred = shadow.blurRadius > 0.0 ? blurImage(layer, sigma * scale) : layer;
    // The target size comes from the rounded pixel count, not from area: a width of 101 makes 51
    // pixels, which are drawn 102 wide. Using 101 would squeeze the shadow slightly.
    painter.drawImage(QRectF(area.topLeft(), QSizeF(pixels.width() / scale, pixels.height() / scale)), blurred);
}

// Draws a single pass of one run in logical coordinates. paintSeries skips the passes a series has
// no data for, which is why area and shadow are dereferenced without a test.
void LineChartPainter::paintSlow(QPainter& painter, const std::vector<QPointF>& run, const LineChartSeries& series,
                                 const QSizeF& size, const LineChartData& data, int pass) {
    const QPainterPath line = runPath(run, series);
    if (pass == 0) {
        const LineChartArea& fill = *series.area;
        const double base = fill.baselineY ? size.height() - scaled(*fill.baselineY, data.minY, data.maxY, size.height())
                                           : size.height();
        // The line is extended down or up to the base at both ends and closed. Where it crosses a
        // baseline, the shape falls into parts on both sides of it, and all are filled.
        QPainterPath area = line;
        area.lineTo(run.back().x(), base);
        area.lineTo(run.front().x(), base);
        area.closeSubpath();
        if (!fill.horizontal.empty()) {
            painter.fillPath(area, horizontalGradient(fill.horizontal, size.width()));
        } else {
            // The gradient spans the plot and not the filled shape, so a given height has the same
            // colour whatever the line does.
            QLinearGradient gradient(0.0, 0.0, 0.0, size.height());
            gradient.setColorAt(0.0, fill.top);
            gradient.setColorAt(1.0, fill.bottom);
            painter.fillPath(area, gradient);
        }
    } else if (pass == 1) {
        paintShadow(painter, line, series, size);
    } else {
        const QBrush ink = series.strokeGradient.empty() ? QBrush(series.color)
                                                         : QBrush(horizontalGradient(series.strokeGradient, size.width()));
        painter.setPen(QPen(ink, series.width, Qt::SolidLine, series.roundCaps ? Qt::RoundCap : Qt::FlatCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
}

// Passes run area, shadow, line over all runs, so that one run's shadow never covers another run's
// line in the same series. The flag same must mean that both the series and the base are
// unchanged, since marks hold device pixel positions.
void LineChartPainter::paintSeries(LineChartRaster& raster, const LineChartSeries& series, const QSizeF& size,
                                   const LineChartData& data, qreal ratio, SeriesMarks& marks, bool same) {
    // The steps point into marks.passes, so this is called when the vectors are complete; adding
    // to them afterwards could move the marks and leave the pointers dangling.
    const auto blendLater = [&] {
        for (const auto& pass : marks.passes)
            for (const LineChartRaster::Marks& run : pass) steps_.push_back({Step::Kind::marks, &run, {}});
    };
    if (same && marks.kept) {
        blendLater();
        return;
    }
    for (auto& pass : marks.passes) pass.clear();
    // Nothing to draw: nothing blended, which blending again repeats.
    marks.kept = true;
    if (series.width <= 0.0 && !series.area) return;
    // Stays false until all runs have proved fast, so marks left half made are not taken for a
    // complete record.
    marks.kept = false;
    // Created on first need and ended before the raster writes, because both work on the pixels of
    // frame_.
    std::unique_ptr<QPainter> slow;
    const auto slowPainter = [&]() -> QPainter& {
        if (!slow) {
            slow = std::make_unique<QPainter>(&frame_);
            slow->setRenderHint(QPainter::Antialiasing);
        }
        return *slow;
    };
    // The raster works in device pixels, whereas a painter on frame_ applies the ratio by itself;
    // hence each run is held in both forms.
    const auto toPixels = [ratio](std::vector<QPointF> line) {
        if (ratio != 1.0)
            for (QPointF& p : line) p *= ratio;
        return line;
    };
    struct Run {
        std::vector<QPointF> logical;
        std::vector<QPointF> device;
        bool fast;
    };
    std::vector<Run> runs;
    for (auto& run : pixelRuns(data, series, size)) {
        std::vector<QPointF> device = toPixels(runPolyline(run, series));
        // Decided per run, so a single run that goes back in x sends just itself to the painter,
        // while a gradient stroke or special area sends every run of the series.
        const bool fast = !needsPainterPath(series) && LineChartRaster::isXMonotone(device);
        runs.push_back({std::move(run), std::move(device), fast});
    }
    const bool allFast = std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.fast; });
    // The painter's paths draw over what is blended before them.
    if (!allFast) blendSteps(raster);
    // The slow painter draws over the raster's pixels, so each pass ends before the next.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 0 && !series.area) continue;
        if (pass == 1 && (!series.shadow || series.width <= 0.0)) continue;
        if (pass == 2 && series.width <= 0.0) continue;
        for (const Run& run : runs) {
            if (!run.fast) {
                paintSlow(slowPainter(), run.logical, series, size, data, pass);
                continue;
            }
            if (slow) slow->end(), slow.reset();
            LineChartRaster::Marks& made = marks.passes[pass].emplace_back();
            if (pass == 0) raster.fillArea(run.device, series.area->top, series.area->bottom, made);
            if (pass == 1)
                raster.glow(run.device, series.width * ratio, series.shadow->color,
                            sigmaForBlurRadius(series.shadow->blurRadius) * ratio, made);
            if (pass == 2) raster.stroke(run.device, series.width * ratio, series.color, made);
            if (!allFast) raster.apply(made);
        }
        if (slow) slow->end(), slow.reset();
    }
    // Painter output leaves no marks, so a series with any slow run is drawn anew each time it is
    // needed. One without runs counts as fast and is kept with nothing to blend.
    marks.kept = allFast;
    if (allFast) blendLater();
    else
        for (auto& pass : marks.passes) pass.clear();
}

// Each step touches rows independently of the others, so applying all steps to one band before the
// next gives the same pixels as applying each to the whole frame. Their order within a band must
// not change.
void LineChartPainter::blendSteps(LineChartRaster& raster) {
    if (steps_.empty()) return;
    const int band = LineChartRaster::kBandRows;
    const std::size_t rowBytes = static_cast<std::size_t>(frame_.width()) * 4;
    for (int top = 0; top < raster.height(); top += band) {
        const int bottom = std::min(raster.height(), top + band);
        for (const Step& step : steps_) {
            switch (step.kind) {
            case Step::Kind::marks: raster.apply(*step.marks, top, bottom); break;
            case Step::Kind::restore: {
                const QRect& r = step.rect;
                // QRect's bottom is the last row inside it, hence the + 1. An empty rectangle has
                // its bottom above its top and copies nothing.
                for (int y = std::max(top, r.top()); y < std::min(bottom, r.bottom() + 1); ++y)
                    std::memcpy(reinterpret_cast<std::uint32_t*>(frame_.scanLine(y)) + r.left(),
                                reinterpret_cast<const std::uint32_t*>(kept_.constScanLine(y)) + r.left(),
                                static_cast<std::size_t>(r.width()) * 4);
                break;
            }
            case Step::Kind::keep:
                // The copy takes just what earlier steps have blended into this band; later series
                // are not yet in it.
                for (int y = top; y < bottom; ++y) std::memcpy(kept_.scanLine(y), frame_.constScanLine(y), rowBytes);
                break;
            }
        }
    }
    // The queued pointers hold for this render only, as the next one may clear or resize the
    // marks.
    steps_.clear();
}

// The ratio comes from the target's device, so the frame matches its pixels one to one. When
// render finds nothing changed, frame_ is still current and is drawn all the same.
void LineChartPainter::paint(QPainter& target, const QSizeF& size, const LineChartData& data) {
    const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    render(size, ratio, data, false);
    // render returns early for an empty size and leaves frame_ as it was; the size test keeps such
    // an old frame from being stretched onto the target.
    if (!frame_.isNull() && frame_.size() == (size * ratio).toSize()) target.drawImage(QRectF(QPointF(0, 0), size), frame_);
}

namespace {

// Columns of the frame compared at a time: what changed is one rectangle per band of this many columns.
constexpr int kChangeBand = 16;

QRect toPlot(const QRect& device, qreal ratio) {
    if (ratio == 1.0) return device;
    const int left = static_cast<int>(std::floor(device.left() / ratio));
    const int top = static_cast<int>(std::floor(device.top() / ratio));
    const int right = static_cast<int>(std::ceil((device.right() + 1) / ratio));
    const int bottom = static_cast<int>(std::ceil((device.bottom() + 1) / ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

// Example with three series of which the last moves: the first frame keeps the base alone. The
// second finds two unchanged series, blends them from their marks onto that base and keeps the
// result. From the third on, drawing starts at the last series.
QRegion LineChartPainter::render(const QSizeF& size, qreal ratio, const LineChartData& data, bool compare) {
    if (size.isEmpty()) return {};
    const QSize pixels = (size * ratio).toSize();
    if (pixels.isEmpty()) return {};
    const QRegion everything(QRectF(QPointF(0, 0), size).toAlignedRect());
    Base base = baseOf(size, pixels, ratio, data);
    const bool sameBase = base == base_ && frame_.size() == pixels;
    // The leading series drawn as in the previous frame.
    const std::size_t count = data.series.size();
    std::size_t same = 0;
    if (sameBase)
        while (same < count && same < drawn_.size() && line_chart::sameSeries(data.series[same], drawn_[same])) ++same;
    // Must come before the swap, so that frame() goes on returning the newest image. The count is
    // compared as well, since removing the last series leaves all remaining ones equal.
    if (sameBase && same == count && drawn_.size() == count) return {};
    // The new frame over the older one; the previous stays in back_ to be compared with.
    std::swap(frame_, back_);
    std::swap(frameOver_, backOver_);
    // The older buffer may be null or of a former size; a new one has no known relation to any
    // kept frame.
    if (frame_.size() != pixels) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frameOver_ = Over{};
    }
    frame_.setDevicePixelRatio(ratio);
    // The loop below may raise the version, while back_ was drawn under the present one.
    const int keptBefore = keptVersion_;
    std::size_t from = 0;
    // The kept frame is usable just when every series in it is still unchanged; it may hold fewer
    // than same.
    const bool incremental = sameBase && keptCount_ >= 0 && static_cast<std::size_t>(keptCount_) <= same;
    if (incremental) {
        from = static_cast<std::size_t>(keptCount_);
        // Back to the kept frame: only where its moving series blended when that is known.
        const bool known = frameOver_.kept == keptVersion_ && frameOver_.moving;
        // If this buffer was drawn over another version of the kept frame, differences may lie
        // anywhere and the whole image is restored.
        steps_.push_back({Step::Kind::restore, nullptr, known ? *frameOver_.moving : QRect(QPoint(0, 0), pixels)});
    } else {
        // With -1 the test in the loop cannot match, so a new frame is certain to be kept.
        keptCount_ = -1;
        paintBase(base);
    }
    LineChartRaster raster(frame_);
    // Resized before the loop because queued steps point into these elements.
    marks_.resize(count);
    for (std::size_t i = from;; ++i) {
        // Checked before the end test, so the frame is also kept when all series are unchanged but
        // some were removed from the end.
        if (i == same && keptCount_ != static_cast<int>(same)) {
            if (kept_.size() != pixels) kept_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            // Queued and not copied at once, because the marks of the series before it may still
            // be waiting in steps_.
            steps_.push_back({Step::Kind::keep, nullptr, {}});
            keptCount_ = static_cast<int>(same);
            ++keptVersion_;
        }
        if (i >= count) break;
        // A series behind a changed one can still be unchanged and reuse its marks. Entries of
        // drawn_ from i on still describe the previous frame at this point.
        const bool drawnBefore = sameBase && i < drawn_.size() && line_chart::sameSeries(data.series[i], drawn_[i]);
        paintSeries(raster, data.series[i], size, data, ratio, marks_[i], drawnBefore);
        if (!drawnBefore) {
            if (i >= drawn_.size()) drawn_.resize(i + 1);
            drawn_[i] = data.series[i];
        }
    }
    blendSteps(raster);
    drawn_.resize(count);
    base_ = std::move(base);
    // Where the series from `first` on blended, when each of them left its marks.
    const auto blended = [&](std::size_t first) -> std::optional<QRect> {
        QRect box;
        for (std::size_t i = first; i < count; ++i) {
            // Without marks there is no telling where the series drew, so the extent is unknown,
            // which differs from an empty rectangle.
            if (!marks_[i].kept) return std::nullopt;
            for (const auto& pass : marks_[i].passes)
                for (const LineChartRaster::Marks& run : pass) box |= run.bounds();
        }
        return box;
    };
    const std::optional<QRect> moving = blended(static_cast<std::size_t>(keptCount_));
    frameOver_ = Over{keptVersion_, moving};
    if (!compare || back_.size() != pixels) return everything;
    // The two frames differ only where either drew over the kept frame both started from; elsewhere (and where
    // that is not known) they are compared whole.
    QRect box(QPoint(0, 0), pixels);
    // When the kept frame has just grown, the series that moved into it were blended in this frame
    // too, so the extent is taken from the first series drawn and not from the new kept count.
    if (incremental && backOver_.kept == keptBefore && backOver_.moving) {
        if (const std::optional<QRect> now = from == static_cast<std::size_t>(keptCount_) ? moving : blended(from))
            box = *backOver_.moving | *now;
    }
    if (box.isEmpty()) return {};
    // Rounds up: a box 40 wide has 3 bands, the last 8 columns wide.
    const int bands = (box.width() + kChangeBand - 1) / kChangeBand;
    // These start values leave top above bottom for a band in which nothing changed, which is how
    // the loop below recognises it.
    std::vector<int> top(bands, INT_MAX), bottom(bands, INT_MIN);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* now = reinterpret_cast<const std::uint32_t*>(frame_.constScanLine(y)) + box.left();
        const auto* was = reinterpret_cast<const std::uint32_t*>(back_.constScanLine(y)) + box.left();
        // Most rows are alike from end to end: one comparison for the row before one per band.
        if (std::memcmp(now, was, static_cast<std::size_t>(box.width()) * 4) == 0) continue;
        for (int b = 0; b < bands; ++b) {
            const int at = b * kChangeBand;
            const int n = std::min(kChangeBand, box.width() - at);
            if (std::memcmp(now + at, was + at, static_cast<std::size_t>(n) * 4) == 0) continue;
            top[b] = std::min(top[b], y);
            // Rows are visited downwards, so the latest one is the lowest.
            bottom[b] = y;
        }
    }
    QRegion changed;
    for (int b = 0; b < bands;) {
        if (top[b] > bottom[b]) {
            ++b;
            continue;
        }
        // Neighbouring bands that changed over the same rows make one rectangle.
        int e = b + 1;
        while (e < bands && top[e] == top[b] && bottom[e] == bottom[b]) ++e;
        const int x = box.left() + b * kChangeBand;
        // The last band may be narrower than the others, so the right edge is held to the box.
        const int right = std::min(box.left() + e * kChangeBand, box.left() + box.width());
        changed += toPlot(QRect(x, top[b], right - x, bottom[b] - top[b] + 1), ratio);
        b = e;
    }
    return changed;
}

}  // namespace quorvalen
