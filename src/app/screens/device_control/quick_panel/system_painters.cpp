/*
 * Draws response curves, a frequency ruler and pass bands from channel state, without holding any
 * widget. The three painters place frequencies through CurvePainter::xFor, which puts them on one
 * scale when their widths match. SystemPainter filters the channels into traces once per paint,
 * then uses that list for the curves, the legend and the empty note, so colours agree between
 * them.
 */
#include "screens/device_control/quick_panel/system_painters.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "screens/device_control/widgets/curve_card.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {
// Canvas and ruler share this table, so each vertical grid line has a matching label.
const std::pair<double, const char*> kGrid[] = {{100, "100"}, {1000, "1k"}, {10000, "10k"}};
}

const std::array<QColor, 6> SystemPainter::kPalette{QColor::fromRgba(0xFF29B6F6), QColor::fromRgba(0xFF7C4DFF),
                                                    QColor::fromRgba(0xFF00E5A0), QColor::fromRgba(0xFFFFC857),
                                                    QColor::fromRgba(0xFFFF6EC7), QColor::fromRgba(0xFF64FFDA)};

// The range spans 42 dB and levels beyond it stick to the nearest edge. At a height of 132, 0 dB
// lands at (1 - 30/42) * 132, about 37.7 from the top.
double SystemPainter::yFor(double db, double height) { return (1 - (std::clamp(db, -30.0, 12.0) + 30) / 42) * height; }

// The colour index is the number of traces so far, not the channel number: with the second of
// three channels muted, the third takes the second colour. A seventh trace wraps round to the
// first colour. A null snapshot gives an empty list, just as muting all the channels does.
std::vector<SystemPainter::Trace> SystemPainter::traces() const {
    std::vector<Trace> result;
    if (!snapshot_) return result;
    for (const ChannelState& channel : snapshot_->channels()) {
        if (channel.muted) continue;
        result.push_back({channel.label(), kPalette[result.size() % kPalette.size()], channel});
    }
    return result;
}

// Steps are spaced evenly in log frequency: j = 0 is 20 Hz, j = 80 about 632 Hz and j = 160 is 20
// kHz. A reveal of 0.5 gives n = 80 and so 81 points. The exponent divides by kSteps, not n, so
// points already revealed stay put while the curve grows to the right.
std::vector<QPointF> SystemPainter::points(const ChannelState& channel, const QSizeF& size) const {
    std::vector<QPointF> result;
    const int n = int(std::lround(std::clamp(reveal_, 0.0, 1.0) * kSteps));
    if (n <= 0) return result;
    for (int j = 0; j <= n; ++j) {
        const double f = 20 * std::pow(1000.0, double(j) / kSteps);
        result.emplace_back(CurvePainter::xFor(f, size.width()),
                            yFor(channel.responseDbAt(f) + channel.gainDb, size.height()));
    }
    return result;
}

void SystemPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    for (const auto& [hz, label] : kGrid) {
        const double x = CurvePainter::xFor(hz, w);
        painter.setPen(QPen(withAlphaF(base_, 0.06), 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    painter.setPen(QPen(withAlphaF(base_, 0.10), 1));
    painter.drawLine(QPointF(0, yFor(0, h)), QPointF(w, yFor(0, h)));

    const std::vector<Trace> shown = traces();
    for (const Trace& trace : shown) {
        const std::vector<QPointF> line = points(trace.channel, size);
        // At the very start of the reveal no step is reached yet; front() and back() below need at
        // least one point.
        if (line.empty()) continue;
        QPainterPath curve;
        curve.moveTo(line.front());
        for (size_t i = 1; i < line.size(); ++i) curve.lineTo(line[i]);
        // The fill is the curve closed down to the bottom edge, ending at the last revealed point
        // so that it grows with the line.
        QPainterPath area;
        area.moveTo(line.front().x(), h);
        for (const QPointF& p : line) area.lineTo(p);
        area.lineTo(line.back().x(), h);
        area.closeSubpath();
        // The gradient spans the full height rather than the curve's own, so its strength at a
        // given level is the same for each trace.
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, withAlphaF(trace.color, 0.24));
        fill.setColorAt(1, withAlphaF(trace.color, 0.02));
        painter.fillPath(area, fill);
        painter.setPen(QPen(trace.color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
    }

    QFont font = painter.font();
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    double x = 8;
    double y = 4;
    for (const Trace& trace : shown) {
        // 22 is the 10 before the text, which holds the dot, plus a gap of 12 after it. With w =
        // 300 and a 40-wide label an item takes 62: four fit, and the fifth would end at 318, past
        // 296, so it wraps.
        const double itemWidth = metrics.horizontalAdvance(trace.label) + 22;
        if (x + itemWidth > w - 4) {
            x = 8;
            y += 13;
        }
        // Entries that no longer fit are dropped while their curves remain. At a height of 132,
        // rows start at 4, 17 and so on up to 108, which makes nine.
        if (y > h - 12) break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(trace.color);
        painter.drawEllipse(QPointF(x + 3, y + 6), 3, 3);
        painter.setPen(trace.color);
        painter.drawText(QPointF(x + 10, y + metrics.ascent()), trace.label);
        x += itemWidth;
    }

    // This also covers a missing snapshot, since traces() is empty then too.
    if (shown.empty()) {
        QFont note = painter.font();
        note.setPixelSize(11);
        note.setWeight(QFont::Normal);
        painter.setFont(note);
        QColor color = base_;
        color.setAlpha(98);
        painter.setPen(color);
        painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, nothingPlaying_);
    }
    painter.restore();
}

void RulerPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QColor tick = tick_;
    tick.setAlpha(61);
    for (const auto& [hz, label] : kGrid) {
        const double x = CurvePainter::xFor(hz, size.width());
        painter.setPen(QPen(tick, 1));
        painter.drawLine(QPointF(x, size.height() - 3), QPointF(x, size.height()));
        const QString text = QString::fromLatin1(label);
        painter.setPen(label_);
        // drawText() takes the baseline, so the ascent puts the top of the text at the strip's
        // upper edge; half the advance centres it on its tick.
        painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, metrics.ascent()), text);
    }
    painter.restore();
}

// A filter that is off leaves its side open to 20 Hz or 20 kHz. Cuts that meet or cross, such as a
// high-pass at 2000 Hz with a low-pass at 500 Hz, leave no band.
std::optional<std::pair<double, double>> BandPainter::bandEdges(const ChannelState& channel, double width) {
    const double left = CurvePainter::xFor(channel.hpfOn() ? channel.hpfFreqHz : 20.0, width);
    const double right = CurvePainter::xFor(channel.lpfOn() ? channel.lpfFreqHz : 20000.0, width);
    if (right <= left) return std::nullopt;
    return std::make_pair(left, right);
}

void BandPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double mid = size.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(colors_.text, 0.05));
    // The track is drawn even when the band is empty. In a 20-high strip it runs from 6 to 14, and
    // the cut marks below reach from 3 to 17 so they stand out past it.
    painter.drawRoundedRect(QRectF(0, mid - 4, size.width(), 8), 4, 4);
    if (const auto edges = bandEdges(channel_, size.width())) {
        const auto [left, right] = *edges;
        const QColor band = muted_ ? colors_.muted : colors_.accent;
        QLinearGradient fill(left, 0, right, 0);
        fill.setColorAt(0, withAlphaF(band, 0.55));
        fill.setColorAt(0.5, withAlphaF(colors_.highlight, muted_ ? 0.35 : 0.95));
        fill.setColorAt(1, withAlphaF(band, 0.55));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(left, mid - 4, right - left, 8), 4, 4);
        painter.setPen(QPen(withAlphaF(colors_.text, 0.85), 1.4));
        // An end that merely rests on the 20 Hz or 20 kHz default gets no mark, which tells an
        // open side from a real cut.
        if (channel_.hpfOn()) painter.drawLine(QPointF(left, mid - 7), QPointF(left, mid + 7));
        if (channel_.lpfOn()) painter.drawLine(QPointF(right, mid - 7), QPointF(right, mid + 7));
    }
    painter.restore();
}

}  // namespace quorvalen
