/*
 * Plots a channel's response on logarithmic frequency and linear decibel axes, and lets the curve
 * grow from the left when the card is first shown. CurveCard holds the channel and the growth
 * animation; each paint builds a short-lived CurvePainter from them, which samples the response up
 * to the revealed frequency and draws grid, area, glow and line in that order.
 */
#include "screens/device_control/widgets/curve_card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {
// Counts the steps between samples, so a full curve has 201 points.
constexpr int kPoints = 200;
const double kLow = std::log(20.0);
const double kHigh = std::log(20000.0);
}  // namespace

// Equal ratios take equal widths: on a width of 300, 200 Hz lies at 100 and 2000 Hz at 200.
// Frequencies outside the range stick to the nearer edge.
double CurvePainter::xFor(double hz, double width) {
    const double f = std::clamp(hz, 20.0, 20000.0);
    return (std::log(f) - kLow) / (kHigh - kLow) * width;
}

// The axis spans 36 dB, from +6 at the top to -30 at the bottom, and values beyond it are held at
// the edge. On a height of 120, 0 dB lies at 20.
double CurvePainter::yFor(double db, double height) {
    return std::clamp((1 - (db + 30) / 36) * height, 0.0, height);
}

std::vector<QPointF> CurvePainter::points(const QSizeF& size) const {
    std::vector<QPointF> result;
    // The reveal works on the logarithmic scale, so the curve grows evenly across the width: 0.5
    // ends near 632 Hz, half way along, with 101 points. At 0 only the 20 Hz point is left.
    const double end = 20 * std::pow(1000.0, std::clamp(reveal_, 0.0, 1.0));
    for (int i = 0; i <= kPoints; ++i) {
        const double f = 20 * std::pow(1000.0, double(i) / kPoints);
        // A little slack so the last point of a full reveal is not lost to rounding.
        if (f > end * (1 + 1e-9)) break;
        result.emplace_back(xFor(f, size.width()), yFor(channel_.responseDbAt(f), size.height()));
    }
    return result;
}

void CurvePainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const std::pair<double, const char*> grid[] = {{100, "100"}, {1000, "1k"}, {10000, "10k"}};
    for (const auto& [hz, label] : grid) {
        const double x = xFor(hz, w);
        painter.setPen(QPen(withAlphaF(grid_, 0.4), 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        painter.setPen(withAlphaF(grid_, 0.8));
        painter.drawText(QPointF(x + 3, h - 2 - painter.fontMetrics().descent()), QString::fromLatin1(label));
    }
    const std::vector<QPointF> line = points(size);
    // A single point makes no line, so at the start of the growth only the grid appears.
    if (line.size() >= 2) {
        QPainterPath curve;
        curve.moveTo(line.front());
        for (size_t i = 1; i < line.size(); ++i) curve.lineTo(line[i]);
        QPainterPath area = curve;
        // The area is closed straight down from the last revealed point and back to x 0, where the
        // 20 Hz point lies, so the fill grows together with the line.
        area.lineTo(line.back().x(), h);
        area.lineTo(0, h);
        area.closeSubpath();
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, withAlphaF(curve_, 0.28));
        fill.setColorAt(1, withAlphaF(curve_, 0.02));
        painter.fillPath(area, fill);

        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The glow has the device's own resolution, and its blur is scaled by the same ratio, so
        // it looks equally wide on every screen.
        QImage glow(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(dpr);
        glow.fill(Qt::transparent);
        {
            // This painter must end before the image is blurred, hence the inner block.
            QPainter glowPainter(&glow);
            glowPainter.setRenderHint(QPainter::Antialiasing);
            glowPainter.setPen(QPen(withAlphaF(curve_, 0.25), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            glowPainter.drawPath(curve);
        }
        QImage blurred = blurImage(glow, 4 * dpr);
        blurred.setDevicePixelRatio(dpr);
        painter.drawImage(QPointF(0, 0), blurred);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(curve_, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(curve);
    }
    painter.restore();
}

CurveCard::CurveCard(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), growth_(new FrameAnimation(scheduler, kGrowth, this)) {
    setObjectName("curve_card");
    setFixedHeight(140);
    connect(growth_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void CurveCard::setChannel(const ChannelState& channel) {
    // An equal channel causes no repaint, and a new one does not replay the growth.
    if (channel == channel_) return;
    channel_ = channel;
    update();
}

double CurveCard::reveal() const { return grown_ ? easeOutCubic(growth_->value()) : 0.0; }

void CurveCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Growth starts at the first show, not at construction, so it does not run out unseen. Hiding
    // and showing the card again leaves the curve as it is.
    if (grown_) return;
    grown_ = true;
    playFromStart(*growth_);
}

void CurveCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.plateLine, 1));
    painter.setBrush(colors.plate);
    painter.drawRoundedRect(card, 14, 14);
    const QRectF plot = QRectF(rect()).adjusted(10, 10, -10, -10);
    // The clip is set before the origin moves because plot is in widget coordinates. It also cuts
    // the glow and the thick line where they would spill over the plot's edge.
    painter.setClipRect(plot);
    painter.translate(plot.topLeft());
    // The plate's line colour would leave grid and labels unreadable on the plate: the grid takes
    // the secondary text colour, at the painter's own opacities.
    CurvePainter(channel_, reveal(), colors.textSecondary, colors.accent).paint(painter, plot.size());
}

}  // namespace quorvalen
