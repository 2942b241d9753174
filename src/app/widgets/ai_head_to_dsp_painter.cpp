/*
 * Paints an assistant's head on the left, a processor chip on the right and three streams of dots
 * running between them. The widget only holds the colours; its base class supplies the phase, and
 * the static paint derives every position, size and opacity from that phase, so a frame depends on
 * its arguments alone. Parts are painted back to front: streams, head with its small chip, then
 * the processor. Each step sets its own pen and brush, because the ones before leave theirs
 * behind.
 */
#include "widgets/ai_head_to_dsp_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

void drawDot(QPainter& painter, const QPointF& at, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

QFont heavyFont(double pixelSize, double spacing) {
    QFont font;
    // QFont takes only pixel sizes above zero, so a tiny drawing still asks for 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A head in profile facing right, fitted in a box of radius r around c.
QPainterPath headPath(const QPointF& c, double r) {
    QPainterPath path;
    path.moveTo(c + QPointF(-0.55 * r, 0.95 * r));
    path.cubicTo(c + QPointF(-0.95 * r, 0.3 * r), c + QPointF(-1.0 * r, -0.75 * r), c + QPointF(-0.1 * r, -0.95 * r));
    path.cubicTo(c + QPointF(0.55 * r, -1.05 * r), c + QPointF(0.9 * r, -0.55 * r), c + QPointF(0.8 * r, -0.1 * r));
    path.lineTo(c + QPointF(1.0 * r, 0.2 * r));
    path.lineTo(c + QPointF(0.8 * r, 0.3 * r));
    path.cubicTo(c + QPointF(0.85 * r, 0.55 * r), c + QPointF(0.6 * r, 0.65 * r), c + QPointF(0.35 * r, 0.6 * r));
    path.lineTo(c + QPointF(0.3 * r, 0.95 * r));
    return path;
}

}  // namespace

// Without an animation the drawing rests at phase 0.
AiHeadToDspPainter::AiHeadToDspPainter(FrameAnimation* flow, QWidget* parent) : AnimatedDrawing(flow, 0.0, parent) {
    setObjectName("processor_activity_drawing");
    setFixedSize(288, 132);
}

void AiHeadToDspPainter::setColors(const Colors& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    update();
}

void AiHeadToDspPainter::paint(QPainter& painter, const QSizeF& size, double t, const Colors& colors) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    // Shapes scale with the height: at the fixed 132 pixels unit is 39.6. Stroke widths and the
    // dots' radii are plain pixels and do not scale.
    const double unit = 0.3 * h;
    const QPointF head(0.19 * w, 0.5 * h);
    const QPointF chip(0.82 * w, 0.5 * h);
    const double wave = std::sin(kTau * t);
    const double rise = (1 + wave) / 2;
    const QColor& success = colors.success;

    // Streams first, under both ends.
    const QPointF from(head.x() + 1.2 * unit, head.y());
    const QPointF to(chip.x() - 1.05 * unit, chip.y());
    for (int i = 0; i < 3; ++i) {
        // The control point sits 0.32 h above, on or below the axis. A quadratic curve goes half
        // as far as its control point, so at h = 132 the outer streams bend by about 21 pixels,
        // not 42.
        const double bow = (i - 1) * 0.32 * h;
        QPainterPath stream(from);
        stream.quadTo(QPointF((from.x() + to.x()) / 2, head.y() + bow), to);
        painter.setPen(QPen(withAlphaF(success, 0.14), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(stream);
        const double fade = 0.9 - 0.25 * i;
        for (int j = 0; j < 2; ++j) {
            // Two dots share each stream half a length apart, and each stream has its own speed
            // and offset. For i = 1, j = 1, t = 0.5 the sum is 0.5 + 0.59 + 0.21 = 1.30, which
            // wraps to 0.30 of the path.
            const double position = std::fmod(0.5 * j + (1 + 0.18 * i) * t + 0.21 * i, 1.0);
            // The trail goes from the farthest dot to the nearest, so brighter ones lie on top: k
            // = 3 has radius 1.25 and alpha 0.16, k = 1 has 2.15 and 0.52, both before fade.
            for (int k = 3; k >= 1; --k) {
                const double back = position - 0.035 * k;
                // Near the start the trail is cut off; a negative fraction is outside the 0..1
                // that pointAtPercent accepts.
                if (back < 0) continue;
                drawDot(painter, stream.pointAtPercent(back), 2.6 - 0.45 * k, withAlphaF(success, (0.7 - 0.18 * k) * fade));
            }
            const QPointF at = stream.pointAtPercent(position);
            drawDot(painter, at, 5, withAlphaF(success, 0.18));
            drawDot(painter, at, 2.6, success);
        }
    }

    // The head with its breathing halo.
    drawDot(painter, head, 1.45 * unit, withAlphaF(success, 0.08 + 0.05 * wave));
    // The halo left its fill in the brush; without this the head would be filled instead of
    // outlined.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(success, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(headPath(head, 1.1 * unit));

    // The assistant's chip with its twelve traces.
    const QRectF ai(head.x() - 0.42 * unit, head.y() - 0.32 * unit, 0.84 * unit, 0.64 * unit);
    for (int k = 0; k < 12; ++k) {
        // Three traces per side, clockwise from the top, at quarters of the edge: k = 4 is on the
        // right side, (1 + 1) / 4 = halfway down.
        const int side = k / 3;
        const double along = (k % 3 + 1) / 4.0;
        QPointF start;
        QPointF dir;
        switch (side) {
        case 0: start = QPointF(ai.left() + along * ai.width(), ai.top()), dir = QPointF(0, -1); break;
        case 1: start = QPointF(ai.right(), ai.top() + along * ai.height()), dir = QPointF(1, 0); break;
        case 2: start = QPointF(ai.left() + along * ai.width(), ai.bottom()), dir = QPointF(0, 1); break;
        default: start = QPointF(ai.left(), ai.top() + along * ai.height()), dir = QPointF(-1, 0); break;
        }
        const double length = 0.22 * unit;
        QPointF end = start + dir * length;
        QPainterPath trace(start);
        trace.lineTo(end);
        if (k % 2 == 1) {
            // Odd traces get a bent tip. Swapping the components of dir gives a perpendicular: up
            // (0, -1) turns into left (-1, 0), to which a short step outward is added.
            end += QPointF(dir.y(), dir.x()) * (0.12 * unit) + dir * (0.1 * unit);
            trace.lineTo(end);
        }
        painter.setPen(QPen(withAlphaF(success, 0.55), 0.9));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trace);
        // 0.083 is about a twelfth, which spreads the twelve tips over one cycle so that the
        // twinkle travels round the chip. The half sine is 0 at both ends of the phase, so the
        // wrap does not show.
        const double phase = std::fmod(t + 0.083 * k, 1.0);
        const double twinkle = std::sin(std::numbers::pi * phase);
        drawDot(painter, end, 1.5 + 1.3 * twinkle, withAlphaF(success, 0.3 + 0.7 * twinkle));
    }
    painter.setBrush(withAlphaF(colors.puckBody, 0.9));
    // rise is the sine moved from -1..1 to 0..1, so the border's alpha stays within 0.5..1.
    painter.setPen(QPen(withAlphaF(success, 0.5 + 0.5 * rise), 1.2));
    painter.drawRoundedRect(ai, 0.12 * unit, 0.12 * unit);
    painter.setFont(heavyFont(0.34 * unit, 0));
    painter.setPen(lerpColor(success, colors.alwaysWhite, rise));
    painter.drawText(ai, Qt::AlignCenter, "IA");

    // The processor chip, pulsing at mid-cycle.
    const double p = std::pow((1 + std::sin(kTau * t - std::numbers::pi / 2)) / 2, 2);
    const QRectF dsp(chip.x() - 0.8 * unit, chip.y() - 0.8 * unit, 1.6 * unit, 1.6 * unit);
    // p is 0 at t = 0, 0.25 at t = 0.25 and 1 at t = 0.5; the square keeps the chip dim for longer
    // and sharpens the pulse. The glow thus reaches 6 to 9 pixels past the body.
    const double glow = 6 + 3 * p;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(success, 0.08 + 0.14 * p));
    painter.drawRoundedRect(dsp.adjusted(-glow, -glow, glow, glow), 0.25 * unit + glow, 0.25 * unit + glow);
    painter.setPen(QPen(withAlphaF(success, 0.55 + 0.45 * p), 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int pin = 0; pin < 3; ++pin) {
        const double along = (pin + 1) / 4.0;
        const double pinLength = 0.18 * unit;
        const double x = dsp.left() + along * dsp.width();
        const double y = dsp.top() + along * dsp.height();
        painter.drawLine(QPointF(x, dsp.top()), QPointF(x, dsp.top() - pinLength));
        painter.drawLine(QPointF(x, dsp.bottom()), QPointF(x, dsp.bottom() + pinLength));
        painter.drawLine(QPointF(dsp.left(), y), QPointF(dsp.left() - pinLength, y));
        painter.drawLine(QPointF(dsp.right(), y), QPointF(dsp.right() + pinLength, y));
    }
    // The pen set for the pins is still active and also draws the outline of the body.
    painter.setBrush(lerpColor(colors.puckBody, success, 0.35 * p));
    painter.drawRoundedRect(dsp, 0.22 * unit, 0.22 * unit);
    painter.setFont(heavyFont(0.36 * unit, 1.5));
    painter.setPen(lerpColor(success, colors.alwaysWhite, p));
    painter.drawText(dsp, Qt::AlignCenter, "DSP");
}

}  // namespace quorvalen
