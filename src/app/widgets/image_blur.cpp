#include "widgets/image_blur.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvalen {

namespace {

// Box widths whose three passes approximate a gaussian of the given sigma.
std::array<int, 3> boxesForSigma(qreal sigma) {
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (horizontal) or columns, channel by channel, edges clamped.
void boxPass(const QImage& from, QImage& to, int radius, bool horizontal) {
    const int w = from.width();
    const int h = from.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const double scale = 1.0 / (2 * radius + 1);
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = horizontal ? reinterpret_cast<const QRgb*>(from.constScanLine(l))[i]
                                         : reinterpret_cast<const QRgb*>(from.constScanLine(i))[l];
        auto at = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = at(i);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            const QRgb out = qRgba(int(sum[1] * scale + 0.5), int(sum[2] * scale + 0.5), int(sum[3] * scale + 0.5),
                                   int(sum[0] * scale + 0.5));
            if (horizontal)
                reinterpret_cast<QRgb*>(to.scanLine(l))[i] = out;
            else
                reinterpret_cast<QRgb*>(to.scanLine(i))[l] = out;
            const QRgb add = at(i + radius + 1);
            const QRgb sub = at(i - radius);
            sum[0] += qAlpha(add) - qAlpha(sub);
            sum[1] += qRed(add) - qRed(sub);
            sum[2] += qGreen(add) - qGreen(sub);
            sum[3] += qBlue(add) - qBlue(sub);
        }
    }
}

}  // namespace

qreal sigmaForBlurRadius(qreal blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

QImage blurImage(const QImage& source, qreal sigma) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || image.isNull()) return image;
    QImage scratch(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int box : boxesForSigma(sigma)) {
        const int radius = (box - 1) / 2;
        if (radius <= 0) continue;
        boxPass(image, scratch, radius, true);
        boxPass(scratch, image, radius, false);
    }
    return image;
}

void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, const QColor& color,
                     const QPointF& offset, qreal blurRadius) {
    if (box.isEmpty() || color.alpha() == 0) return;
    const qreal sigma = sigmaForBlurRadius(blurRadius);
    const int margin = int(std::ceil(sigma * 3));
    const QSize size = box.size().toSize();
    const QString key = QString("%1x%2:%3:%4:%5").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(blurRadius).arg(color.rgba());
    static QCache<QString, QImage> cache(64);
    QImage* shadow = cache.object(key);
    if (!shadow) {
        QImage shape(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, size.width(), size.height()), cornerRadius, cornerRadius);
        shapePainter.fillPath(path, color);
        shapePainter.end();
        shadow = new QImage(blurImage(shape, sigma));
        cache.insert(key, shadow);
    }
    // The shadow shows only outside the box, as under a card with its own fill.
    painter.save();
    QPainterPath outside;
    outside.addRect(box.adjusted(-margin - 64, -margin - 64, margin + 64, margin + 64).translated(offset));
    QPainterPath inner;
    inner.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(outside.subtracted(inner), Qt::IntersectClip);
    painter.drawImage(box.topLeft() + offset - QPointF(margin, margin), *shadow);
    painter.restore();
}

}  // namespace quorvalen
