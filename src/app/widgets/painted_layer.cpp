#include "widgets/painted_layer.h"

#include <QPainter>

namespace quorvalen {

QImage paintedLayer(const QRect& area, qreal ratio, const std::function<void(QPainter&)>& draw) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(area.topLeft()) / ratio);
    draw(painter);
    return image;
}

}  // namespace quorvalen
