/*
 * Paints five looping scenes on a kWidth by kHeight canvas and hands them out as a table through
 * scenes(). Each painter first calls backdrop, whose opaque base covers whatever the canvas held,
 * then layers its own shapes over it, so the order of drawing decides what stays visible. Phase
 * enters only as full turns of a sine, cosine or angle, which is why phase 1 repeats phase 0. The
 * painters keep no state between calls, so phases can be drawn in any order, and they leave
 * antialiasing to the caller.
 */
#include "stage_art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <numbers>

namespace stage_art {

namespace {

QColor alpha(QColor c, double a) {
    // Changes the by-value copy, so a tint used again later keeps its own opacity. Nothing clamps
    // a here: callers keep it within 0 to 1.
    c.setAlphaF(float(a));
    return c;
}

void backdrop(QPainter& p, QColor tint, QPointF light) {
    QLinearGradient base(0, 0, 0, kHeight);
    base.setColorAt(0, QColor(18, 16, 22));
    base.setColorAt(1, QColor(4, 4, 6));
    p.fillRect(0, 0, kWidth, kHeight, base);
    QRadialGradient glow(light, kWidth * 0.7);
    glow.setColorAt(0, alpha(tint, 0.55));
    glow.setColorAt(0.45, alpha(tint, 0.12));
    // Beyond its radius of 672 px the gradient repeats this last stop, so zero alpha here lets the
    // glow end without an edge.
    glow.setColorAt(1, alpha(tint, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);
}

// Four wave packets meeting on one line.
void alignment(QPainter& p, double phase) {
    const QColor tint(0xF4, 0x9F, 0x57);
    backdrop(p, tint, QPointF(0.68 * kWidth, 0.3 * kHeight));
    const QColor lanes[] = {QColor(0xE0, 0xAC, 0x12), QColor(0xF2, 0x1C, 0xC0), QColor(0x8A, 0x55, 0xF7),
                            QColor(0x1E, 0x96, 0xF5)};
    for (int lane = 0; lane < 4; ++lane) {
        QPainterPath path;
        const double y = 120 + lane * 70;
        for (int x = 0; x <= kWidth; x += 4) {
            const double d = (x - 0.66 * kWidth) / 90.0;
            // The Gaussian holds the packet at 55 px on the line x = 633.6 and shrinks it to about
            // 1 px at 180 px away. Adding lane offsets each wave by one radian; subtracting the
            // phase moves the crests right while the envelope stands still.
            const double v = std::exp(-d * d) * 55 * std::cos(d * 3.2 + lane - 2 * std::numbers::pi * phase);
            if (x == 0) path.moveTo(x, y - v);
            else path.lineTo(x, y - v);
        }
        p.setPen(QPen(alpha(lanes[lane], 0.85), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
    }
    p.setPen(QPen(alpha(QColor(0, 255, 136), 0.8), 4));
    p.drawLine(QPointF(0.66 * kWidth, 60), QPointF(0.66 * kWidth, 420));
}

// A turning record under a pink light.
void kivo(QPainter& p, double phase) {
    const QColor tint(0xFF, 0x4F, 0xB8);
    backdrop(p, tint, QPointF(0.7 * kWidth, 0.25 * kHeight));
    const QPointF c(0.66 * kWidth, 0.36 * kHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 10, 12));
    p.drawEllipse(c, 230, 230);
    for (int r = 60; r < 230; r += 9) {
        // The sine only varies the rings' brightness: alpha stays between 0.01 and 0.09, never
        // below zero.
        p.setPen(QPen(alpha(QColor(255, 255, 255), 0.05 + 0.04 * std::sin(r)), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(c, 58, 58);
    p.setBrush(QColor(10, 10, 12));
    p.drawEllipse(c, 8, 8);
    p.setPen(QPen(alpha(QColor(255, 255, 255), 0.35), 6, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree, anticlockwise from three o'clock. The highlight starts
    // at 30 degrees at phase 0 and at -60 (-960 units) at phase 0.25, so it runs clockwise;
    // nothing else in this scene moves.
    p.drawArc(QRectF(c.x() - 200, c.y() - 200, 400, 400), int(std::lround((30 - 360 * phase) * 16)), 50 * 16);
}

// Analyser bars with a measured curve.
void measurement(QPainter& p, double phase) {
    const QColor tint(0x00, 0xD4, 0xFF);
    backdrop(p, tint, QPointF(0.5 * kWidth, 0.2 * kHeight));
    // The fixed seed yields the same 48 values on every call, so the bars do not jitter between
    // phases.
    QRandomGenerator random(7);
    for (int i = 0; i < 48; ++i) {
        const double x = i / 48.0;
        const double level = 0.25 + 0.5 * std::exp(-(x - 0.3) * (x - 0.3) / 0.04) +
                             0.3 * std::exp(-(x - 0.72) * (x - 0.72) / 0.015) + 0.1 * random.generateDouble();
        // At phase 0 the sine is zero and the bar shows its plain level. The cosine makes some
        // bars rise while others fall.
        const double h = level * 380 * (1 + 0.12 * std::sin(2 * std::numbers::pi * phase) * std::cos(i * 0.7));
        QLinearGradient bar(0, 480 - h, 0, 480);
        bar.setColorAt(0, alpha(i % 5 == 3 ? QColor(0, 229, 255) : QColor(255, 140, 0), 0.8));
        bar.setColorAt(1, alpha(QColor(255, 140, 0), 0.05));
        p.fillRect(QRectF(i * 20 + 2, 480 - h, 14, h), bar);
    }
    QPainterPath curve;
    for (int x = 0; x <= kWidth; x += 6) {
        const double t = double(x) / kWidth;
        const double y = 300 - 120 * std::exp(-(t - 0.3) * (t - 0.3) / 0.05) - 60 * std::exp(-(t - 0.72) * (t - 0.72) / 0.02);
        if (x == 0) curve.moveTo(x, y);
        else curve.lineTo(x, y);
    }
    p.setPen(QPen(alpha(tint, 0.9), 5));
    p.drawPath(curve);
}

// Equaliser curves in violet and sand.
void soundProfile(QPainter& p, double phase) {
    const QColor tint(0xA7, 0x7B, 0xFF);
    backdrop(p, tint, QPointF(0.35 * kWidth, 0.3 * kHeight));
    for (int k = 0; k < 5; ++k) {
        QPainterPath curve;
        for (int x = 0; x <= kWidth; x += 6) {
            const double t = double(x) / kWidth;
            const double y = 260 + k * 26 - 90 * std::sin(t * 5.5 + k * 0.6 + 2 * std::numbers::pi * phase) * std::exp(-t * 0.8);
            if (x == 0) curve.moveTo(x, y);
            else curve.lineTo(x, y);
        }
        QLinearGradient stroke(0, 0, kWidth, 0);
        // The fifth curve (k = 4) ends at alpha 0.3 and width 2; a seventh would reach zero in
        // both.
        stroke.setColorAt(0, alpha(tint, 0.9 - k * 0.15));
        stroke.setColorAt(1, alpha(QColor(0xEF, 0xB7, 0x73), 0.9 - k * 0.15));
        p.setPen(QPen(QBrush(stroke), 6 - k));
        p.drawPath(curve);
    }
}

// A row of faders on a console.
void settings(QPainter& p, double phase) {
    const QColor tint(0xEF, 0xB7, 0x73);
    backdrop(p, tint, QPointF(0.6 * kWidth, 0.3 * kHeight));
    for (int i = 0; i < 7; ++i) {
        const double x = 140 + i * 110;
        p.setPen(QPen(alpha(QColor(255, 255, 255), 0.16), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, 80), QPointF(x, 460));
        // The knob stays between y = 171 and y = 369, inside the 80 to 460 track; a smaller y is a
        // higher fader.
        const double knob = 160 + 220 * (0.5 + 0.45 * std::sin(i * 1.7 + 2 * std::numbers::pi * phase));
        p.setPen(QPen(alpha(tint, 0.9), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, knob), QPointF(x, 460));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 240));
        p.drawRoundedRect(QRectF(x - 30, knob - 14, 60, 28), 8, 8);
    }
}

}  // namespace

const std::vector<Scene>& scenes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Scene> all = {{"alinhar", alignment}, {"kivo", kivo}, {"medicao", measurement},
                                           {"perfil", soundProfile}, {"config", settings}};
    return all;
}

}  // namespace stage_art
