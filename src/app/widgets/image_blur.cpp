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

// The running sums of one line of pixels, channel by channel.
struct BoxSum {
    int a = 0, r = 0, g = 0, b = 0;
    void add(QRgb p) { a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p); }
    void sub(QRgb p) { a -= qAlpha(p), r -= qRed(p), g -= qGreen(p), b -= qBlue(p); }
    QRgb mean(double scale) const {
        return qRgba(int(r * scale + 0.5), int(g * scale + 0.5), int(b * scale + 0.5), int(a * scale + 0.5));
    }
};

// One box pass along rows (horizontal) or columns, channel by channel, edges clamped. Columns are
// summed a whole row at a time, so that memory is read in order.
void boxPass(const QImage& from, QImage& to, int radius, bool horizontal) {
    const int w = from.width();
    const int h = from.height();
    const double scale = 1.0 / (2 * radius + 1);
    const uchar* source = from.constBits();
    const qsizetype sourceStride = from.bytesPerLine();
    uchar* target = to.bits();
    const qsizetype targetStride = to.bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<const QRgb*>(source + qsizetype(std::clamp(y, 0, h - 1)) * sourceStride); };
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            const QRgb* line = row(y);
            QRgb* out = reinterpret_cast<QRgb*>(target + qsizetype(y) * targetStride);
            auto at = [&](int i) { return line[std::clamp(i, 0, w - 1)]; };
            BoxSum sum;
            for (int i = -radius; i <= radius; ++i) sum.add(at(i));
            for (int i = 0; i < w; ++i) {
                out[i] = sum.mean(scale);
                sum.add(at(i + radius + 1));
                sum.sub(at(i - radius));
            }
        }
        return;
    }
    std::vector<BoxSum> sums(static_cast<size_t>(w));
    for (int i = -radius; i <= radius; ++i) {
        const QRgb* line = row(i);
        for (int x = 0; x < w; ++x) sums[size_t(x)].add(line[x]);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(target + qsizetype(y) * targetStride);
        const QRgb* add = row(y + radius + 1);
        const QRgb* sub = row(y - radius);
        for (int x = 0; x < w; ++x) {
            BoxSum& sum = sums[size_t(x)];
            out[x] = sum.mean(scale);
            sum.add(add[x]);
            sum.sub(sub[x]);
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
