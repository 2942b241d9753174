#include "widgets/line_chart_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/image_blur.h"

namespace quorvalen {

bool isLineChartGap(const QPointF& point) { return std::isnan(point.x()) && std::isnan(point.y()); }

namespace line_chart {

double automaticInterval(double span) {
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

std::vector<double> gridValues(double min, double max, double interval) {
    std::vector<double> values;
    if (!(max > min) || !(interval > 0.0) || !std::isfinite(max - min)) return values;
    const double epsilon = interval * 1e-9;
    for (double k = std::ceil((min - epsilon) / interval);; k += 1.0) {
        const double v = k * interval;
        if (v > max + epsilon || values.size() >= 1000) break;
        values.push_back(std::abs(v) < epsilon ? 0.0 : v);
    }
    return values;
}

}  // namespace line_chart

namespace {

double scaled(double value, double min, double max, double length) {
    return max > min ? (value - min) / (max - min) * length : 0.0;
}

LineChartLineStyle styleAt(const LineChartGridAxis& axis, double value) {
    if (axis.styleFor) return axis.styleFor(value);
    return {QColor(255, 255, 255, 40), 0.5};
}

}  // namespace

std::vector<std::vector<QPointF>> LineChartPainter::pixelRuns(const LineChartData& data, const LineChartSeries& series,
                                                              const QSizeF& size) {
    std::vector<std::vector<QPointF>> runs;
    std::vector<QPointF> run;
    auto flush = [&] {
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
    flush();
    return runs;
}

QPainterPath LineChartPainter::runPath(const std::vector<QPointF>& run, const LineChartSeries& series) {
    QPainterPath path;
    if (run.empty()) return path;
    path.moveTo(run.front());
    const std::size_t n = run.size();
    if (!series.smoothed || n < 3) {
        for (std::size_t i = 1; i < n; ++i) path.lineTo(run[i]);
        return path;
    }
    // Control offset of each point: smoothness times half the span between its neighbours.
    auto offsetAt = [&](std::size_t i) -> QPointF {
        const QPointF& prev = run[i == 0 ? 0 : i - 1];
        const QPointF& next = run[i + 1 < n ? i + 1 : n - 1];
        QPointF d = (next - prev) * (series.smoothness / 2.0);
        if (!series.preventOvershoot) return d;
        // Screen y grows downwards; the rule is the same either way.
        const double before = run[i].y() - prev.y();
        const double after = next.y() - run[i].y();
        if (i == 0 || i + 1 == n) {
            const double segment = i == 0 ? after : before;
            if (segment == 0.0) return {d.x(), 0.0};
            if (d.y() * segment < 0.0) d.setY(0.0);
            const double limit = std::abs(segment);
            if (std::abs(d.y()) > limit) d *= limit / std::abs(d.y());
            return d;
        }
        if (before * after <= 0.0) return {d.x(), 0.0};
        const double limit = std::min(std::abs(before), std::abs(after));
        if (std::abs(d.y()) > limit) d *= limit / std::abs(d.y());
        return d;
    };
    QPointF previousOffset = offsetAt(0);
    for (std::size_t i = 1; i < n; ++i) {
        const QPointF offset = offsetAt(i);
        path.cubicTo(run[i - 1] + previousOffset, run[i] - offset, run[i]);
        previousOffset = offset;
    }
    return path;
}

void LineChartPainter::paintGrid(QPainter& painter, const QSizeF& size, const LineChartData& data) const {
    const LineChartGridAxis& v = data.grid.vertical;
    if (v.show) {
        const double interval = v.interval.value_or(line_chart::automaticInterval(data.maxX - data.minX));
        for (double value : line_chart::gridValues(data.minX, data.maxX, interval)) {
            const LineChartLineStyle style = styleAt(v, value);
            if (style.width <= 0.0 || style.color.alpha() == 0) continue;
            const double x = scaled(value, data.minX, data.maxX, size.width());
            painter.setPen(QPen(style.color, style.width));
            painter.drawLine(QPointF(x, 0.0), QPointF(x, size.height()));
        }
    }
    const LineChartGridAxis& h = data.grid.horizontal;
    if (h.show) {
        const double interval = h.interval.value_or(line_chart::automaticInterval(data.maxY - data.minY));
        for (double value : line_chart::gridValues(data.minY, data.maxY, interval)) {
            const LineChartLineStyle style = styleAt(h, value);
            if (style.width <= 0.0 || style.color.alpha() == 0) continue;
            const double y = size.height() - scaled(value, data.minY, data.maxY, size.height());
            painter.setPen(QPen(style.color, style.width));
            painter.drawLine(QPointF(0.0, y), QPointF(size.width(), y));
        }
    }
}

void LineChartPainter::paintShadow(QPainter& painter, const QPainterPath& line, const LineChartSeries& series,
                                   const QSizeF& size) {
    const LineChartShadow& shadow = *series.shadow;
    if (shadow.color.alpha() == 0) return;
    const qreal sigma = sigmaForBlurRadius(shadow.blurRadius);
    const qreal margin = series.width / 2.0 + 3.0 * sigma + 1.0;
    QRectF area = line.controlPointRect().adjusted(-margin, -margin, margin, margin);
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
    const QImage blurred = shadow.blurRadius > 0.0 ? blurImage(layer, sigma * scale) : layer;
    painter.drawImage(QRectF(area.topLeft(), QSizeF(pixels.width() / scale, pixels.height() / scale)), blurred);
}

void LineChartPainter::paint(QPainter& painter, const QSizeF& size, const LineChartData& data) {
    if (size.isEmpty()) return;
    painter.save();
    const QRectF plot(QPointF(0, 0), size);
    if (data.clipToPlot) painter.setClipRect(plot, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (data.background.alpha() > 0) painter.fillRect(plot, data.background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintGrid(painter, size, data);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const LineChartSeries& series : data.series) {
        if (series.width <= 0.0 && !series.area) continue;
        QPainterPath line;
        QPainterPath area;
        for (const auto& run : pixelRuns(data, series, size)) {
            const QPainterPath piece = runPath(run, series);
            line.addPath(piece);
            if (series.area) {
                QPainterPath closed = piece;
                closed.lineTo(run.back().x(), size.height());
                closed.lineTo(run.front().x(), size.height());
                closed.closeSubpath();
                area.addPath(closed);
            }
        }
        if (line.isEmpty()) continue;
        if (series.area) {
            QLinearGradient gradient(0.0, 0.0, 0.0, size.height());
            gradient.setColorAt(0.0, series.area->top);
            gradient.setColorAt(1.0, series.area->bottom);
            painter.fillPath(area, gradient);
        }
        if (series.width <= 0.0) continue;
        if (series.shadow) paintShadow(painter, line, series, size);
        painter.setPen(QPen(series.color, series.width, Qt::SolidLine, series.roundCaps ? Qt::RoundCap : Qt::FlatCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
    painter.restore();
}

}  // namespace quorvalen
