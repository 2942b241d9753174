#include "widgets/kept_paint.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "widgets/banded_paint.h"
#include "widgets/painted_layer.h"

namespace quorvalen {

void KeptPaint::paint(QPainter& painter, const QWidget& widget, const QString& key,
                      const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    const QSize pixels(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)));
    if (pixels.isEmpty()) return;
    // Pictures of another size or ratio are of no more use.
    if (!pictures_.empty() && (pictures_.front().image.size() != pixels || pictures_.front().image.devicePixelRatio() != ratio))
        pictures_.clear();
    auto found = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.key == key; });
    if (found == pictures_.end()) {
        QImage image = paintedLayer(QRect(QPoint(0, 0), pixels), ratio, draw);
        ++made_;
        if (image.isNull()) return;
        if (int(pictures_.size()) >= keep_) pictures_.erase(pictures_.begin());
        pictures_.push_back({key, std::move(image)});
        found = pictures_.end() - 1;
    }
    const QImage& picture = found->image;
    // Whole device rows per band only at a ratio of 1; else in one call.
    if (ratio == 1.0) drawImageInBands(painter, QPoint(0, 0), picture, picture.rect());
    else painter.drawImage(QPointF(0, 0), picture);
}

}  // namespace quorvalen
