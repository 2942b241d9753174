#include "widgets/kept_paint.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "widgets/banded_paint.h"
#include "widgets/painted_layer.h"

namespace quorvalen {

void KeptPaint::paint(QPainter& painter, const QWidget& widget, const QString& key,
                      const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    const QSize pixels(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)));
    if (pixels.isEmpty()) return;
    if (picture_.isNull() || key != key_ || picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = paintedLayer(QRect(QPoint(0, 0), pixels), ratio, draw);
        key_ = key;
        ++made_;
    }
    if (picture_.isNull()) return;
    // Whole device rows per band only at a ratio of 1; else in one call.
    if (ratio == 1.0) drawImageInBands(painter, QPoint(0, 0), picture_, picture_.rect());
    else painter.drawImage(QPointF(0, 0), picture_);
}

}  // namespace quorvalen
