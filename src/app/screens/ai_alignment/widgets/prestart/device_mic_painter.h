#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include "screens/ai_alignment/models/mic_option.h"

class QPainter;

namespace quorvalen {

// A phone lying on its side with its microphone marked: the camera for the back microphone, the
// screen for the others.
struct DeviceMicPainter {
    MicPlacement placement;
    QColor device;
    QColor microphone;

    void paint(QPainter& painter, const QRectF& area) const;
    // The device's rectangle in the area.
    static QRectF deviceRect(const QRectF& area);
    static QPointF cameraCentre(const QRectF& area);
    static QPointF micCentre(const QRectF& area, MicPlacement placement);
};

}  // namespace quorvalen
