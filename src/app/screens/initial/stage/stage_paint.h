#pragma once

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <algorithm>
#include <cmath>

namespace quorvalen {

// The colour with its opacity multiplied by the given one (0..1).
inline QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

// True for a real mouse: touch and pen, and mouse events made from them, are not.
inline bool fromMouse(const QMouseEvent* event) {
    return event->source() == Qt::MouseEventNotSynthesized &&
           (!event->pointingDevice() || event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse);
}

}  // namespace quorvalen
