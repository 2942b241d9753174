/*
 * Paints the chart from its state, back to front: panel and grid, band trails, filled curve,
 * knobs, stray marks and the mark of the chosen band. A second painter adds lines and rings for
 * gains on their way, using the same plot and gain mapping so that they meet the knobs. Both leave
 * the state untouched and restore the painter they are given. The costly backdrop and glow are
 * kept as images and drawn again when their size, scale or key changes.
 */
#include "screens/device_control/input_equalizer/input_equalizer_chart_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "screens/device_control/input_equalizer/input_equalizer_chart_state.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/system_view/model/via_band.h"
#include "screens/system_view/system_view_colors.h"
#include "screens/system_view/system_view_format.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr int kRulerHz[] = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr int kGridTenths[] = {120, 60, 0, -60, -120};

QColor withAlpha(QColor color, double opacity) {
    // Multiplies the colour's own opacity instead of replacing it: 0.5 with a factor of 0.5
    // becomes 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString rulerLabel(int hz, const SystemViewFormat& format) {
    if (hz < 1000) return QString::number(hz);
    // "0.##" of the kilohertz with the locale's decimal mark, as the format writes it.
    QString text = format.frequency(hz);
    // Cuts four characters, so from 1000 Hz up the format must end in " kHz": "2 kHz" becomes "2"
    // and then "2k".
    text.chop(QStringLiteral(" kHz").size());
    return text + QLatin1Char('k');
}

QFont pixelFont(int pixels, int weight) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

qreal painterScale(QPainter& painter) { return painter.device() ? painter.device()->devicePixelRatioF() : 1.0; }

// One image of a chart's size at the device's scale; drawn again only when its key changes.
struct CachedLayer {
    QSize size;
    qreal dpr = 0;
    QStringList key;
    QImage image;

    // A null image never matches, so the first call draws. Whatever affects the drawing beyond
    // size and scale has to be in the key, or an old image would be shown.
    bool holds(QSizeF s, qreal scale, const QStringList& k) const {
        return !image.isNull() && size == s.toSize() && dpr == scale && key == k;
    }
    // A cleared image for the new key.
    QImage& restart(QSizeF s, qreal scale, QStringList k) {
        size = s.toSize(), dpr = scale, key = std::move(k);
        image = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        // The image has size times scale pixels; with the ratio set, painting on it uses logical
        // coordinates.
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        return image;
    }
};

// Panel, grid with its labels and ruler.
const QImage& backdrop(QSizeF size, qreal dpr, const QuorvalenTheme& theme, const SystemViewFormat& format) {
    // One slot for each thread: charts of different sizes on one thread would refill it in turn,
    // and the returned reference shows the new content after such a refill.
    thread_local CachedLayer cache;
    const QFont font = pixelFont(12, QFont::Medium);
    // The order matters: the font comes first, then five colours, then the ruler labels, which the
    // drawing below reads back by index.
    QStringList key{font.key()};
    for (const QColor& c : {theme.neonTrack, theme.neonPanelTop, theme.neonPanelBottom, theme.borderStrong,
                            theme.textSecondary})
        key << c.name(QColor::HexArgb);
    for (int hz : kRulerHz) key << rulerLabel(hz, format);
    if (cache.holds(size, dpr, key)) return cache.image;
    // The key is passed by copy, so it still holds the labels when the ruler is drawn.
    QPainter painter(&cache.restart(size, dpr, key));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = chart::plotOf(size);

    const QColor grid = theme.neonTrack;
    QLinearGradient panel(0, plot.top(), 0, plot.bottom());
    panel.setColorAt(0, theme.neonPanelTop);
    panel.setColorAt(1, theme.neonPanelBottom);
    painter.setPen(QPen(grid, 1));
    painter.setBrush(panel);
    painter.drawRoundedRect(plot.adjusted(-6, -6, 6, 6), 12, 12);

    painter.setFont(font);
    for (int tenths : kGridTenths) {
        const double y = chart::yOf(plot, tenths);
        painter.setPen(QPen(tenths == 0 ? theme.borderStrong : grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(theme.textSecondary);
        // Whole dB with a plus only above zero: 120 gives "+12", 0 gives "0" and -60 gives "-6",
        // whose minus comes from the number itself.
        const QString label = (tenths > 0 ? QStringLiteral("+") : QString()) + QString::number(tenths / 10);
        painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, label);
    }

    for (int i = 0; i < int(std::size(kRulerHz)); ++i) {
        // The same mapping as for the band points in paint, so a band at 1000 Hz stands exactly
        // over the 1k tick.
        const double x = plot.left() + rulerFractionOf(kRulerHz[i]) * plot.width();
        painter.setPen(QPen(theme.borderStrong, 1));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        painter.setPen(theme.textSecondary);
        // Index 0 is the font and 1 to 5 are the colours, so label i is at 6 + i: 1000 Hz, with i
        // = 5, is key[11].
        painter.drawText(QRectF(x - 30, plot.bottom() + 16, 60, 16), Qt::AlignHCenter | Qt::AlignTop,
                         key[6 + i]);
    }
    return cache.image;
}

// The curve's glow across the plot, fading towards 0 dB under a vertical opacity mask.
const QImage& fadedGlow(QSizeF size, qreal dpr, const QRectF& plot) {
    thread_local CachedLayer cache;
    const QColor from = viaColorOf(QStringLiteral("grave")), to = viaColorOf(QStringLiteral("medio"));
    // The colours alone make the key, as the plot follows from the size already compared by the
    // cache.
    const QStringList key{from.name(QColor::HexArgb), to.name(QColor::HexArgb)};
    if (cache.holds(size, dpr, key)) return cache.image;
    QPainter painter(&cache.restart(size, dpr, key));
    QLinearGradient glow(plot.left(), 0, plot.right(), 0);
    glow.setColorAt(0, from);
    glow.setColorAt(1, to);
    const QRectF all(QPointF(0, 0), size);
    painter.fillRect(all, glow);
    QLinearGradient mask(0, plot.top(), 0, plot.bottom());
    const double stops[] = {0.5, 0.5, 0.1, 0.5, 0.5};
    // Five stops at 0, 0.25, 0.5, 0.75 and 1: the opacity is 127 of 255 towards the top and bottom
    // and falls to 25 in the middle.
    for (int i = 0; i < 5; ++i) mask.setColorAt(i * 0.25, QColor(0, 0, 0, int(255 * stops[i])));
    // This mode keeps the glow already drawn and multiplies it by the mask's alpha; the mask's
    // black never shows.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(all, mask);
    return cache.image;
}
}  // namespace

QColor InputEqualizerChartPainter::neonAt(double x, double left, double width) {
    // Positions beyond the edges take the end colours, and a width of 0 takes the first one
    // instead of dividing by it. With left 40 and width 200, x = 90 gives 0.25.
    const double t = width > 0 ? std::clamp((x - left) / width, 0.0, 1.0) : 0.0;
    return lerpColor(viaColorOf(QStringLiteral("grave")), viaColorOf(QStringLiteral("medio")), t);
}

// Builds a monotone cubic through the points: slopes of the segments, a tangent for each point, a
// limit on the tangents, then one Bezier piece per segment. Between two neighbouring points the
// curve stays within their heights, so it shows no gain peak that no band has. The points must
// come in ascending x. No points give an empty path, one point a bare move.
QPainterPath InputEqualizerChartPainter::smoothCurveThrough(const std::vector<QPointF>& p) {
    QPainterPath path;
    if (p.empty()) return path;
    path.moveTo(p[0]);
    // The number of segments; the empty case has returned above, so the unsigned subtraction
    // cannot wrap.
    const size_t n = p.size() - 1;
    if (n == 0) return path;
    std::vector<double> d(n), m(n + 1);
    for (size_t k = 0; k < n; ++k) {
        const double dx = p[k + 1].x() - p[k].x();
        // Two points at the same x count as flat, which avoids a division by zero.
        d[k] = dx == 0 ? 0 : (p[k + 1].y() - p[k].y()) / dx;
    }
    m[0] = d[0];
    m[n] = d[n - 1];
    // The mean of the neighbouring slopes, or 0 where they change sign or one is flat: 2 and 4
    // give 3, 2 and -1 give 0. A peak thus stays at its point.
    for (size_t k = 1; k < n; ++k) m[k] = d[k - 1] * d[k] > 0 ? (d[k - 1] + d[k]) / 2 : 0;
    for (size_t k = 0; k < n; ++k) {
        if (d[k] == 0) {
            // Both ends of a flat segment get a level tangent, so the curve neither bulges nor
            // dips between equal gains. This also keeps the divisions below from a zero slope.
            m[k] = m[k + 1] = 0;
            continue;
        }
        const double a = m[k] / d[k];
        const double b = m[k + 1] / d[k];
        const double s = a * a + b * b;
        // Tangents too steep for their segment would overshoot, so the pair is scaled back to a
        // length of 3 slopes. With slope 1 and tangents 4 and 3, s = 25 and t = 0.6, leaving 2.4
        // and 1.8, whose squares add up to 9.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[k] *= t;
            m[k + 1] *= t;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        const double delta = p[k + 1].x() - p[k].x();
        // A cubic Bezier has its control points a third of the way along the end tangents, which
        // gives the curve the computed slopes at both points.
        path.cubicTo(QPointF(p[k].x() + delta / 3, p[k].y() + m[k] * delta / 3),
                     QPointF(p[k + 1].x() - delta / 3, p[k + 1].y() - m[k + 1] * delta / 3), p[k + 1]);
    }
    return path;
}

void InputEqualizerChartPainter::paint(QPainter& painter, QSizeF size, const InputEqualizerChartState& state,
                                       const QuorvalenTheme& theme, const SystemViewFormat& format) {
    const InputEqualizerChartInputs& in = state.inputs();
    const QRectF plot = chart::plotOf(size);
    if (plot.width() <= 0 || plot.height() <= 0 || !in.bandLayout) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& bands = in.bandLayout->bandsHz();
    // Bands and gains may differ in number; the shorter one limits each index used below.
    const int count = std::min(int(bands.size()), int(in.gains.size()));
    std::vector<QPointF> points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        points.emplace_back(plot.left() + rulerFractionOf(bands[size_t(i)]) * plot.width(),
                            chart::yOf(plot, in.gains[size_t(i)]));

    // Panel, grid and ruler change only with the size, the theme and the language.
    painter.drawImage(QPointF(0, 0), backdrop(size, painterScale(painter), theme, format));

    // Trails.
    // Pixel-aligned and without antialiasing: an antialiased tall shape costs thousands of spans.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QPointF& point : points)
        painter.fillRect(QRect(int(std::lround(point.x())) - 1, int(plot.top()), 2, int(plot.height())),
                         withAlpha(theme.neonTrack, 0.9));
    painter.setRenderHint(QPainter::Antialiasing);

    const int chosen = in.chosenBand;
    const bool hasChosen = chosen >= 0 && chosen < count;
    const InputEqualizerChartState::Drag* meant = state.meantDrag();
    // A gain not confirmed takes the warning colour before the neon of its position. The band must
    // be below count, as it indexes the points.
    auto knobColor = [&](int band) {
        return in.notConfirmed.count(band) ? theme.warning : neonAt(points[size_t(band)].x(), plot.left(), plot.width());
    };

    // Chosen trail.
    if (hasChosen) {
        const QPointF knob = points[size_t(chosen)];
        const QColor neon = knobColor(chosen);
        // The gradient is brightest at the knob's height. The clamp keeps the stop within 0 to 1,
        // which gradients require, even for a gain outside the plot.
        const double at = std::clamp((knob.y() - plot.top()) / plot.height(), 0.0, 1.0);
        QLinearGradient trail(0, plot.top(), 0, plot.bottom());
        trail.setColorAt(0, withAlpha(neon, 0.15));
        trail.setColorAt(at, withAlpha(neon, 0.75));
        trail.setColorAt(1, withAlpha(neon, 0.15));
        painter.setRenderHint(QPainter::Antialiasing, false);
        const int x = int(std::lround(knob.x()));
        // A wide strip at about a third of the strength lies under the 3-wide one as its glow: at
        // the knob 0.75 * 0.35 gives about 0.26 opacity.
        painter.setOpacity(0.35);
        painter.fillRect(QRect(x - 4, int(plot.top()), 8, int(plot.height())), trail);
        painter.setOpacity(1);
        painter.fillRect(QRect(x - 1, int(plot.top()), 3, int(plot.height())), trail);
        painter.setRenderHint(QPainter::Antialiasing);
    }

    // Curve and fill.
    if (count >= 2) {
        const QPainterPath curve = smoothCurveThrough(points);
        QLinearGradient glow(plot.left(), 0, plot.right(), 0);
        glow.setColorAt(0, viaColorOf(QStringLiteral("grave")));
        glow.setColorAt(1, viaColorOf(QStringLiteral("medio")));
        QPainterPath fill = curve;
        const double zero = chart::yOf(plot, 0);
        // Runs from the last point to the 0 dB line and back under the first, so boosts fill
        // downwards and cuts fill upwards.
        fill.lineTo(points.back().x(), zero);
        fill.lineTo(points.front().x(), zero);
        fill.closeSubpath();
        // The fill fades towards 0 dB: the glow under a vertical opacity mask, drawn once per size and
        // shown through the fill's outline. Its edge lies under the curve's strokes: no antialiasing needed.
        const QRect bounds = fill.boundingRect().toAlignedRect().intersected(QRect(QPoint(0, 0), size.toSize()));
        // A curve lying flat on 0 dB can enclose nothing worth filling, and its bounds may be
        // empty.
        if (!bounds.isEmpty()) {
            const QImage& glowFill = fadedGlow(size, painterScale(painter), plot);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            // Intersecting keeps a clip the caller may have set; the inner save and restore drop
            // the fill's outline again before the strokes.
            painter.setClipPath(fill, Qt::IntersectClip);
            const qreal dpr = glowFill.devicePixelRatio();
            // The target is in logical units but the source in the image's own pixels: at scale 2,
            // bounds starting at x = 40 read from x = 80. Only the part under the fill is copied.
            painter.drawImage(QRectF(bounds), glowFill,
                              QRectF(bounds.x() * dpr, bounds.y() * dpr, bounds.width() * dpr, bounds.height() * dpr));
            painter.restore();
        }
        painter.setBrush(Qt::NoBrush);
        // Flattened once for the three strokes.
        const QPolygonF line = curve.toSubpathPolygons().value(0);
        // The faint, wide glow goes without antialiasing, which spares most of its spans.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The strokes go from wide to narrow, each over the last: an 8-wide glow, the 2.6 line and
        // a thin highlight along its middle.
        painter.setOpacity(0.3);
        painter.setPen(QPen(QBrush(glow), 8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPolyline(line);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(1);
        painter.setPen(QPen(QBrush(glow), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPolyline(line);
        painter.setPen(QPen(withAlpha(theme.highlight, 0.55), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPolyline(line);
    }

    // Knobs.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // The chosen knob is left for later so that its larger disc and halo lie over its
        // neighbours.
        if (i == chosen) continue;
        // A knob whose gain is on its way fades, since the pending layer draws the target at full
        // strength.
        painter.setOpacity(in.onTheWay.count(i) ? 0.3 : 1.0);
        painter.setBrush(knobColor(i));
        painter.drawEllipse(points[size_t(i)], 4.5, 4.5);
        painter.setBrush(theme.neonPanelBottom);
        painter.drawEllipse(points[size_t(i)], 1.75, 1.75);
    }
    if (hasChosen) {
        const QPointF knob = points[size_t(chosen)];
        const QColor color = knobColor(chosen);
        // A drag that counts fades the knob as well: the knob stays at the old gain while the
        // pending layer can show the new one.
        painter.setOpacity(in.onTheWay.count(chosen) || meant ? 0.3 : 1.0);
        QRadialGradient halo(knob, 20);
        halo.setColorAt(0, withAlpha(color, 0.45));
        halo.setColorAt(1, withAlpha(color, 0));
        painter.setBrush(halo);
        painter.drawEllipse(knob, 20, 20);
        painter.setBrush(color);
        painter.drawEllipse(knob, 10, 10);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme.accent, 2));
        painter.drawEllipse(knob, 10, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.neonPanelBottom);
        painter.drawEllipse(knob, 1.75, 1.75);
    }
    // The last knob may have left the painter faded; the marks below must show at full strength.
    painter.setOpacity(1);

    // Stray marks.
    for (int band : in.strayBands) {
        // The set may name bands that have no point here, and these would index past the end.
        if (band < 0 || band >= count) continue;
        const QPointF knob = points[size_t(band)];
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme.warning, 2));
        painter.drawEllipse(knob, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.warning);
        // The dot's centre is 18 above the knob and its radius is 4, so it sits on top of the ring
        // of radius 14.
        painter.drawEllipse(knob - QPointF(0, 18), 4, 4);
    }

    // Chosen mark.
    if (hasChosen) {
        const double x = points[size_t(chosen)].x();
        QPolygonF mark;
        // A triangle pointing up at the band, from 2 to 14 below the plot, which ends just above
        // the ruler labels that start at 16.
        mark << QPointF(x, plot.bottom() + 2) << QPointF(x + 6, plot.bottom() + 14) << QPointF(x - 6, plot.bottom() + 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.accent);
        painter.drawPolygon(mark);
    }
    painter.restore();
}

// Draws for each pending band a line from its present gain to the target and an open ring around
// the target. The spin value changes only the ring's start angle.
void PendingPainter::paint(QPainter& painter, QSizeF size, const InputEqualizerChartState& state, double spin,
                           const QColor& pending) {
    const InputEqualizerChartInputs& in = state.inputs();
    const QRectF plot = chart::plotOf(size);
    if (plot.width() <= 0 || plot.height() <= 0 || !in.bandLayout) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const int count = std::min(in.bandLayout->bandCount(), int(in.gains.size()));
    for (const auto& [band, target] : state.pendingByBand()) {
        // Skips a pending band without a drawn knob, as its present gain could not be read.
        if (band < 0 || band >= count) continue;
        const double x = InputEqualizerChartState::bandCenterX(*in.bandLayout, band, size.width());
        const QPointF from(x, chart::yOf(plot, in.gains[size_t(band)]));
        const QPointF to(x, chart::yOf(plot, target));
        painter.setPen(QPen(withAlpha(pending, 0.6), 2));
        painter.drawLine(from, to);
        // Radius 13 for the chosen band and 7.5 for the others, so each ring clears its knob of
        // radius 10 or 4.5.
        const double radius = (band == in.chosenBand ? 26 : 15) / 2.0;
        // The arc covers 270 degrees, and the open quarter makes the turning visible. A spin of
        // 0.25 starts it at -1440 sixteenths, which is -90 degrees or six o'clock.
        painter.setPen(QPen(pending, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run anticlockwise in sixteenths of a degree; the ring turns clockwise with spin.
        painter.drawArc(QRectF(to.x() - radius, to.y() - radius, 2 * radius, 2 * radius), int(-spin * 360 * 16),
                        -270 * 16);
    }
    painter.restore();
}

}  // namespace quorvalen
