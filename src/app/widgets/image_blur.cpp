/*
 * Blurs images on the CPU and builds soft shadows from the result. A gaussian is approximated by
 * three box blurs, each a horizontal pass into a scratch image and a vertical pass back; running
 * sums keep the cost per pixel independent of the radius. Shadows are blurred once per size,
 * corner, blur radius and colour, then drawn from a shared cache. A separate pair of functions
 * shrinks an image to a quarter by averaging 4 x 4 blocks, whole or just for a changed part. The
 * pixel work is done on premultiplied ARGB32.
 */
#include "widgets/image_blur.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <emmintrin.h>

namespace quorvalen {

namespace {

// Box widths whose three passes approximate a gaussian of the given sigma.
std::array<int, 3> boxesForSigma(qreal sigma) {
    // Three boxes of width w have a combined variance of 3(w² - 1) / 12; setting that to sigma²
    // gives this width. For sigma 3 it is 6.08.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box has a centre pixel: 6 becomes 5, and the wider choice is 7.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // How many of the three passes use the smaller width so that the variance comes out nearest.
    // For sigma 3 it is 1.5, rounded to 2, so the widths are 5, 5 and 7.
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One pixel's four channels as 32-bit lanes, and back (the lanes hold 0..255).
inline __m128i lanesOf(QRgb p) { return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), _mm_setzero_si128()), _mm_setzero_si128()); }

// The rounded mean of box sums, channel by channel: (2 sum + n) / 2n, truncated. The quotient is never within
// 1/2n of a whole number (the numerator is odd, the divisor even), so single precision gives it exactly.
struct BoxMean {
    explicit BoxMean(int n) : width(_mm_set1_epi32(n)), reciprocal(_mm_set1_ps(float(1.0 / (2.0 * n)))) {}
    __m128i lanes(__m128i sum) const {
        // Doubling before adding n rounds to nearest without a fraction: for n = 5, a sum of 12
        // gives 29 / 10, so 2, and 13 gives 31 / 10, so 3.
        const __m128i numerator = _mm_add_epi32(_mm_add_epi32(sum, sum), width);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(numerator), reciprocal));
    }
    QRgb operator()(__m128i sum) const {
        // The lanes hold at most 255, so the saturating packs only narrow them and change no
        // value.
        const __m128i words = _mm_packs_epi32(lanes(sum), lanes(sum));
        return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
    // Four pixels' sums to four pixels.
    __m128i operator()(__m128i a, __m128i b, __m128i c, __m128i d) const {
        return _mm_packus_epi16(_mm_packs_epi32(lanes(a), lanes(b)), _mm_packs_epi32(lanes(c), lanes(d)));
    }
    __m128i width;
    __m128 reciprocal;
};

// One box pass along rows (horizontal) or columns, channel by channel, edges clamped. Columns are
// summed a whole row at a time, so that memory is read in order.
void boxPass(const QImage& from, QImage& to, int radius, bool horizontal) {
    const int w = from.width();
    const int h = from.height();
    const BoxMean mean(2 * radius + 1);
    const uchar* source = from.constBits();
    const qsizetype sourceStride = from.bytesPerLine();
    uchar* target = to.bits();
    const qsizetype targetStride = to.bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<const QRgb*>(source + qsizetype(std::clamp(y, 0, h - 1)) * sourceStride); };
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            const QRgb* line = row(y);
            QRgb* out = reinterpret_cast<QRgb*>(target + qsizetype(y) * targetStride);
            auto at = [&](int i) { return lanesOf(line[std::clamp(i, 0, w - 1)]); };
            __m128i sum = _mm_setzero_si128();
            // The window around pixel 0 starts half outside the image, where clamping repeats the
            // edge: radius 2 counts pixel 0 three times, then pixels 1 and 2 once.
            for (int i = -radius; i <= radius; ++i) sum = _mm_add_epi32(sum, at(i));
            // Between the head and the tail the window needs no clamping.
            const int head = std::min(radius, w);
            // For width 10 and radius 2 the unclamped part is pixels 2 to 6, the last reading up
            // to pixel 9. In a row narrower than the window the maximum leaves this part empty,
            // and the clamped loops do it all.
            const int tail = std::max(head, w - radius - 1);
            int i = 0;
            for (; i < head; ++i) {
                out[i] = mean(sum);
                // The mean is written before the window slides: the sum now belongs to pixel i +
                // 1, having gained the pixel ahead and lost the one behind.
                sum = _mm_sub_epi32(_mm_add_epi32(sum, at(i + radius + 1)), at(i - radius));
            }
            for (; i < tail; ++i) {
                out[i] = mean(sum);
                sum = _mm_sub_epi32(_mm_add_epi32(sum, lanesOf(line[i + radius + 1])), lanesOf(line[i - radius]));
            }
            for (; i < w; ++i) {
                out[i] = mean(sum);
                sum = _mm_sub_epi32(_mm_add_epi32(sum, at(i + radius + 1)), at(i - radius));
            }
        }
        return;
    }
    // Four lanes a column.
    std::vector<qint32> lanes(size_t(w) * 4, 0);
    // A vector of qint32 does not promise the alignment of __m128i, so these sums are read and
    // written with the unaligned loads and stores.
    __m128i* sums = reinterpret_cast<__m128i*>(lanes.data());
    for (int i = -radius; i <= radius; ++i) {
        const QRgb* line = row(i);
        for (int x = 0; x < w; ++x) _mm_storeu_si128(sums + x, _mm_add_epi32(_mm_loadu_si128(sums + x), lanesOf(line[x])));
    }
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(target + qsizetype(y) * targetStride);
        // The rows that enter and leave each column's window on the way to row y + 1, clamped at
        // the top and bottom edges.
        const QRgb* add = row(y + radius + 1);
        const QRgb* sub = row(y - radius);
        int x = 0;
        // Four columns at a time.
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= w; x += 4) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x));
            const __m128i gone = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x));
            // Widening in two stages keeps pixel order: the low half holds columns x and x + 1,
            // the high half x + 2 and x + 3, matching s0 to s3.
            const __m128i inLow = _mm_unpacklo_epi8(in, zero), inHigh = _mm_unpackhi_epi8(in, zero);
            const __m128i goneLow = _mm_unpacklo_epi8(gone, zero), goneHigh = _mm_unpackhi_epi8(gone, zero);
            const __m128i s0 = _mm_loadu_si128(sums + x), s1 = _mm_loadu_si128(sums + x + 1);
            const __m128i s2 = _mm_loadu_si128(sums + x + 2), s3 = _mm_loadu_si128(sums + x + 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mean(s0, s1, s2, s3));
            const auto next = [&](__m128i sum, __m128i added, __m128i removed) {
                return _mm_sub_epi32(_mm_add_epi32(sum, added), removed);
            };
            _mm_storeu_si128(sums + x, next(s0, _mm_unpacklo_epi16(inLow, zero), _mm_unpacklo_epi16(goneLow, zero)));
            _mm_storeu_si128(sums + x + 1, next(s1, _mm_unpackhi_epi16(inLow, zero), _mm_unpackhi_epi16(goneLow, zero)));
            _mm_storeu_si128(sums + x + 2, next(s2, _mm_unpacklo_epi16(inHigh, zero), _mm_unpacklo_epi16(goneHigh, zero)));
            _mm_storeu_si128(sums + x + 3, next(s3, _mm_unpackhi_epi16(inHigh, zero), _mm_unpackhi_epi16(goneHigh, zero)));
        }
        // The up to three columns left over when the width is not a multiple of four.
        for (; x < w; ++x) {
            const __m128i sum = _mm_loadu_si128(sums + x);
            out[x] = mean(sum);
            _mm_storeu_si128(sums + x, _mm_sub_epi32(_mm_add_epi32(sum, lanesOf(add[x])), lanesOf(sub[x])));
        }
    }
}

}  // namespace

// A radius of 8 gives 5.12. Zero or less gives 0, which blurImage takes as no blur.
qreal sigmaForBlurRadius(qreal blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

QImage reducedByFour(const QImage& source) {
    // Rounded up so that a partial block at the right or bottom edge still gets a pixel: a width
    // of 10 gives 3.
    QImage out((source.width() + 3) / 4, (source.height() + 3) / 4, QImage::Format_ARGB32_Premultiplied);
    // One pixel now spans four of the source, so the ratio shrinks with it and the logical size
    // stays about the same.
    out.setDevicePixelRatio(source.devicePixelRatio() / 4);
    renewReducedByFour(source, out, source.rect());
    return out;
}

// Recomputes just the blocks that part touches, given in source pixels: columns 5 to 9 renew
// blocks 1 and 2. The reduced image must have 32-bit pixels, and one whose size does not fit the
// source is left as it is.
void renewReducedByFour(const QImage& source, QImage& reduced, const QRect& part) {
    const QImage from = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = from.width(), height = from.height();
    const QRect blocks = QRect(QPoint(part.left() / 4, part.top() / 4), QPoint(part.right() / 4, part.bottom() / 4)) &
                         reduced.rect();
    if (blocks.isEmpty() || reduced.size() != QSize((width + 3) / 4, (height + 3) / 4)) return;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(8);
    for (int y = blocks.top(); y <= blocks.bottom(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        const int rows = std::min(4, height - 4 * y);
        const QRgb* lines[4];
        for (int r = 0; r < rows; ++r) lines[r] = reinterpret_cast<const QRgb*>(from.constScanLine(4 * y + r));
        // Whole blocks: the sixteen pixels' channels summed as 16-bit lanes (at most 16 x 255).
        const int whole = rows == 4 ? std::min(blocks.right() + 1, width / 4) : blocks.left();
        for (int x = blocks.left(); x < whole; ++x) {
            __m128i sum = zero;
            for (int r = 0; r < 4; ++r) {
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[r] + 4 * x));
                sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)));
            }
            // Folds the two halves into one pixel, then divides by 16 rounding to nearest: a
            // channel sum of 24 becomes 32 >> 4 = 2. The largest value, 4080 + 8, fits 16 bits.
            sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), half), 4);
            to[x] = QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        }
        for (int x = std::max(whole, blocks.left()); x <= blocks.right(); ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int row = 0; row < rows; ++row)
                for (int column = 4 * x; column < std::min(width, 4 * x + 4); ++column) {
                    const QRgb p = lines[row][column];
                    a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            // The divisor stays 16 for a partial block, so absent pixels count as transparent: 8
            // opaque ones give alpha 2048 >> 4 = 128.
            to[x] = qRgba((r + 8) >> 4, (g + 8) >> 4, (b + 8) >> 4, (a + 8) >> 4);
        }
    }
}

QImage blurImage(const QImage& source, qreal sigma) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || image.isNull()) return image;
    QImage scratch(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The first pass reads the source itself, so it is not copied first.
    QImage blurred;
    // Source and target of a pass must be different images, because the sliding sum still reads
    // pixels behind the one being written. Hence the swing between scratch and blurred.
    for (int box : boxesForSigma(sigma)) {
        const int radius = (box - 1) / 2;
        // A box of width 1 changes nothing.
        if (radius <= 0) continue;
        if (blurred.isNull()) {
            boxPass(image, scratch, radius, true);
            blurred = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
        } else {
            boxPass(blurred, scratch, radius, true);
        }
        boxPass(scratch, blurred, radius, false);
    }
    // A very small sigma skips all three passes: 0.5 gives widths 1, 1 and 1, and the converted
    // source is returned.
    return blurred.isNull() ? image : blurred;
}

void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, const QColor& color,
                     const QPointF& offset, qreal blurRadius) {
    if (box.isEmpty() || color.alpha() == 0) return;
    const qreal sigma = sigmaForBlurRadius(blurRadius);
    // Three sigmas on each side leave room for the blur to fade out; blur radius 8 needs 16
    // pixels.
    const int margin = int(std::ceil(sigma * 3));
    const QSize size = box.size().toSize();
    // Holds what shapes the picture. The offset is missing because it only moves the finished
    // shadow when drawn.
    const QString key = QString("%1x%2:%3:%4:%5").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(blurRadius).arg(color.rgba());
    // Pictures may be painted on several threads at once: the kept shadows are shared under a lock.
    static QCache<QString, QImage> cache(64);
    static QMutex cacheLock;
    QImage shadow;
    {
        QMutexLocker locked(&cacheLock);
        // The copy shares the pixels and keeps them alive even if another thread evicts the entry
        // after the lock is released.
        if (const QImage* kept = cache.object(key)) shadow = *kept;
    }
    if (shadow.isNull()) {
        QImage shape(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, size.width(), size.height()), cornerRadius, cornerRadius);
        shapePainter.fillPath(path, color);
        shapePainter.end();
        shadow = blurImage(shape, sigma);
        // The blur ran without the lock, so two threads may build the same shadow; the later
        // insert replaces the earlier one. The cache owns the image it is given.
        QMutexLocker locked(&cacheLock);
        cache.insert(key, new QImage(shadow));
    }
    // The shadow shows only outside the box, as under a card with its own fill.
    painter.save();
    QPainterPath outside;
    // Only has to enclose the whole shadow picture, which reaches margin beyond the moved box.
    outside.addRect(box.adjusted(-margin - 64, -margin - 64, margin + 64, margin + 64).translated(offset));
    QPainterPath inner;
    inner.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(outside.subtracted(inner), Qt::IntersectClip);
    // Steps back by the margin so that the shape inside the picture lands on the moved box: a box
    // at (40, 40) with offset (0, 4) and margin 30 draws from (10, 14).
    painter.drawImage(box.topLeft() + offset - QPointF(margin, margin), shadow);
    painter.restore();
}

}  // namespace quorvalen
