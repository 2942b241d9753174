/*
 * Draws a device outline with its microphone marked at the chosen placement. Every length is a
 * fraction of the area's shorter side and every position starts from deviceRect(), so the drawing
 * keeps its proportions and stays centred in an area of any shape.
 */
#include "screens/ai_alignment/widgets/prestart/device_mic_painter.h"

#include <QPainter>
#include <algorithm>

#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {

double sideOf(const QRectF& area) { return std::min(area.width(), area.height()); }

}  // namespace

// In a 200 by 100 area at the origin the side is 100, which gives a 90 by 56 body at (55, 22).
QRectF DeviceMicPainter::deviceRect(const QRectF& area) {
    const double s = sideOf(area);
    return QRectF(area.center().x() - 0.45 * s, area.center().y() - 0.28 * s, 0.9 * s, 0.56 * s);
}

QPointF DeviceMicPainter::cameraCentre(const QRectF& area) {
    const double s = sideOf(area);
    const QRectF device = deviceRect(area);
    return {device.left() + 0.155 * s, device.top() + 0.155 * s};
}

QPointF DeviceMicPainter::micCentre(const QRectF& area, MicPlacement placement) {
    const double s = sideOf(area);
    const QRectF device = deviceRect(area);
    switch (placement) {
        case MicPlacement::back: return {device.right() - 0.145 * s, device.top() + 0.155 * s};
        case MicPlacement::front: return {device.center().x(), device.top()};
        // Any placement other than back or front lands on the middle of the bottom edge.
        default: return {device.center().x(), device.bottom()};
    }
}

void DeviceMicPainter::paint(QPainter& painter, const QRectF& area) const {
    const double s = sideOf(area);
    const QRectF body = deviceRect(area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(device, 0.045 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 0.09 * s, 0.09 * s);
    // The back view shows the camera ring, the other placements a faint inner panel.
    if (placement == MicPlacement::back) {
        painter.drawEllipse(cameraCentre(area), 0.085 * s, 0.085 * s);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlphaF(device, 40 / 255.0));
        const double inset = 0.07 * s;
        painter.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), 0.045 * s, 0.045 * s);
    }
    // Drawn last so that the halo and the dot, half its radius, lie over the outline.
    const QPointF mic = micCentre(area, placement);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(microphone, 70 / 255.0));
    painter.drawEllipse(mic, 0.15 * s, 0.15 * s);
    painter.setBrush(microphone);
    painter.drawEllipse(mic, 0.075 * s, 0.075 * s);
    painter.restore();
}

}  // namespace quorvalen
