#include "widgets/projected_image.h"

#include "widgets/projected_rows.h"

#include <QPainter>
#include <QPolygonF>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORVALEN_PROJECTED_SSE2 1
#endif

namespace quorvalen {

namespace {

// Rows resampled before each blit: few enough that the band stays in cache and that Qt blits it on the
// calling thread.
constexpr int kBandRows = 32;
constexpr int kBias = detail::kProjectedBias;
// How far ahead along a row the source is fetched early, in pixels.
constexpr int kAhead = 24;

// a + (b - a) * t / 256 on each channel, truncated.
inline quint32 lerpPixel(quint32 a, quint32 b, quint32 t) {
    const quint32 s = 256 - t;
    const quint32 rb = (((a & 0x00ff00ffu) * s + (b & 0x00ff00ffu) * t) >> 8) & 0x00ff00ffu;
    const quint32 ag = (((a >> 8) & 0x00ff00ffu) * s + ((b >> 8) & 0x00ff00ffu) * t) & 0xff00ff00u;
    return rb | ag;
}

// Narrows [lo, hi) to the x where a x + b >= 0.
inline void keepWhere(double a, double b, double& lo, double& hi) {
    if (a > 0) lo = std::max(lo, -b / a);
    else if (a < 0) hi = std::min(hi, -b / a);
    else if (b < 0) hi = lo;
}

bool edgesClear(const QImage& image, const QRect& source) {
    const auto clearRun = [&](int y, int x0, int x1) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        return std::all_of(row + x0, row + x1 + 1, [](QRgb p) { return qAlpha(p) == 0; });
    };
    if (!clearRun(source.top(), source.left(), source.right()) || !clearRun(source.bottom(), source.left(), source.right()))
        return false;
    for (int y = source.top() + 1; y < source.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (qAlpha(row[source.left()]) != 0 || qAlpha(row[source.right()]) != 0) return false;
    }
    return true;
}

void sampleRowBaseline(const ProjectedSource& source, const ProjectedRowMap& m, double x0, int from, int to,
                       quint32* out) {
    const int l = source.left, t = source.top, r = source.right, b = source.bottom;
    const uchar* bits = source.bits;
    const qsizetype bpl = source.bytesPerLine;
    // Outside the part a sample reads only its clear edge.
    const auto slow = [&](int vx, int vy) {
        const int dx = vx & 255, dy = vy & 255;
        const int sx = (vx >> 8) - kBias, sy = (vy >> 8) - kBias;
        const int x1 = std::clamp(sx, l, r), x2 = std::clamp(sx + 1, l, r);
        const int y1 = std::clamp(sy, t, b), y2 = std::clamp(sy + 1, t, b);
        const quint32* top = reinterpret_cast<const quint32*>(bits + y1 * bpl);
        const quint32* bottom = reinterpret_cast<const quint32*>(bits + y2 * bpl);
        return lerpPixel(lerpPixel(top[x1], top[x2], quint32(dx)), lerpPixel(bottom[x1], bottom[x2], quint32(dx)), quint32(dy));
    };
#ifdef QUORVALEN_PROJECTED_SSE2
    // Coordinates four pixels at a time in single precision relative to the row start; each pixel's four
    // neighbours interpolated as 16-bit lanes.
    const __m128 fax = _mm_set1_ps(float(m.ax)), fbx = _mm_set1_ps(float(m.ax * x0 + m.bx));
    const __m128 fay = _mm_set1_ps(float(m.ay)), fby = _mm_set1_ps(float(m.ay * x0 + m.by));
    const __m128 faw = _mm_set1_ps(float(m.aw)), fbw = _mm_set1_ps(float(m.aw * x0 + m.bw));
    const __m128 bias = _mm_set1_ps(float(kBias) - 0.5f), subpixels = _mm_set1_ps(256.f);
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i whole = _mm_set1_epi16(256);
    alignas(16) int vxs[4];
    alignas(16) int vys[4];
    for (int i = from; i < to; i += 4) {
        const __m128 x = _mm_add_ps(_mm_set1_ps(float(i)), steps);
        const __m128 w = _mm_add_ps(_mm_mul_ps(faw, x), fbw);
        const __m128 u = _mm_div_ps(_mm_add_ps(_mm_mul_ps(fax, x), fbx), w);
        const __m128 v = _mm_div_ps(_mm_add_ps(_mm_mul_ps(fay, x), fby), w);
        _mm_store_si128(reinterpret_cast<__m128i*>(vxs), _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(u, bias), subpixels)));
        _mm_store_si128(reinterpret_cast<__m128i*>(vys), _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(v, bias), subpixels)));
        // The source is read once a frame, mostly from memory: ask for the lines a few pixels ahead early.
        {
            const double ahead = x0 + std::min(i + kAhead, to - 1);
            const double wa = 1 / (m.aw * ahead + m.bw);
            const int ax = std::clamp(int((m.ax * ahead + m.bx) * wa), l, r);
            const int ay = std::clamp(int((m.ay * ahead + m.by) * wa), t, b);
            const char* line = reinterpret_cast<const char*>(bits + ay * bpl + ax * 4);
            _mm_prefetch(line, _MM_HINT_T0);
            _mm_prefetch(line + (ay < b ? bpl : 0), _MM_HINT_T0);
        }
        const int n = std::min(4, to - i);
        for (int k = 0; k < n; ++k) {
            const int sx = (vxs[k] >> 8) - kBias, sy = (vys[k] >> 8) - kBias;
            if (sx < l || sx >= r || sy < t || sy >= b) {
                out[i + k - from] = slow(vxs[k], vys[k]);
                continue;
            }
            const uchar* p = bits + sy * bpl + sx * 4;
            const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + bpl)), zero);
            const __m128i dy = _mm_set1_epi16(short(vys[k] & 255));
            const __m128i column = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(top, _mm_sub_epi16(whole, dy)), _mm_mullo_epi16(bottom, dy)), 8);
            const short dx = short(vxs[k] & 255);
            const __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - dx)), _mm_set1_epi16(dx));
            const __m128i products = _mm_mullo_epi16(column, weights);
            const __m128i sum = _mm_srli_epi16(_mm_add_epi16(products, _mm_srli_si128(products, 8)), 8);
            out[i + k - from] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        }
    }
#else
    for (int i = from; i < to; ++i) {
        const double x = x0 + i;
        const double w = m.aw * x + m.bw;
        const int vx = int(((m.ax * x + m.bx) / w + (kBias - 0.5)) * 256);
        const int vy = int(((m.ay * x + m.by) / w + (kBias - 0.5)) * 256);
        out[i - from] = slow(vx, vy);
    }
#endif
}

// The x range [lo, hi] where the horizontal line at y crosses the convex polygon; false when it misses.
bool crossing(const QPolygonF& polygon, double y, double& lo, double& hi) {
    lo = std::numeric_limits<double>::max();
    hi = std::numeric_limits<double>::lowest();
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        if ((a.y() > y) == (b.y() > y)) continue;
        const double x = a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return lo <= hi;
}

}  // namespace

bool projectedRowPathSupported(ProjectedRowPath path) {
    if (path == ProjectedRowPath::baseline) return true;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

ProjectedRowPath bestProjectedRowPath() {
    static const ProjectedRowPath best =
        projectedRowPathSupported(ProjectedRowPath::avx2) ? ProjectedRowPath::avx2 : ProjectedRowPath::baseline;
    return best;
}

void sampleProjectedRow(ProjectedRowPath path, const ProjectedSource& source, const ProjectedRowMap& map, double x0,
                        int from, int to, quint32* out) {
    if (to <= from) return;
    // A part narrower or lower than two pixels is all clear edge.
    if (source.right <= source.left || source.bottom <= source.top) {
        std::memset(out, 0, size_t(to - from) * 4);
        return;
    }
    if (path == ProjectedRowPath::avx2) detail::sampleProjectedRowAvx2(source, map, x0, from, to, out);
    else sampleRowBaseline(source, map, x0, from, to, out);
}

bool inFrontOfEye(const QTransform& map, const QRectF& rect) {
    for (const QPointF& c : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        if (!(map.m13() * c.x() + map.m23() * c.y() + map.m33() > 1e-6)) return false;
    return true;
}

namespace {

bool drawImageResampledThrough(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source,
                               const QPolygonF& covered, bool affineToo, bool fallBack) {
    // Where it cannot: Qt draws the image when asked to.
    const auto declined = [&] {
        if (fallBack) painter.drawImage(at, image, source);
        return false;
    };
    const QTransform world = painter.transform();
    const QTransform device = painter.deviceTransform();
    bool invertible = true;
    // From the painter's untransformed coordinates to device pixels: a scale by the pixel ratio and a shift,
    // freed of the rounding that inverting a perspective leaves.
    const QTransform worldToDevice = world == device ? QTransform() : world.inverted(&invertible) * device;
    const auto snapped = [](double v) { return std::abs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
    const double k = snapped(worldToDevice.m11());
    const QPointF shift(snapped(worldToDevice.dx()), snapped(worldToDevice.dy()));
    const bool mapped = world.type() == QTransform::TxProject || (affineToo && world.type() >= QTransform::TxScale);
    const bool ours = invertible && mapped &&
                      image.format() == QImage::Format_ARGB32_Premultiplied && !source.isEmpty() &&
                      image.rect().contains(source) && painter.testRenderHint(QPainter::SmoothPixmapTransform) &&
                      painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                      worldToDevice.type() <= QTransform::TxScale && k > 0 &&
                      std::abs(worldToDevice.m22() - k) < 1e-6 * k;
    if (!ours || !edgesClear(image, source)) return declined();
    const double ratio = image.devicePixelRatio();
    const QTransform toDevice = QTransform::fromTranslate(-source.left(), -source.top()) *
                                QTransform::fromScale(1 / ratio, 1 / ratio) * QTransform::fromTranslate(at.x(), at.y()) *
                                device;
    const QRectF s(source);
    // A corner behind the eye: Qt's own path decides.
    if (!inFrontOfEye(toDevice, s)) return declined();
    const QTransform inverse = toDevice.inverted(&invertible);
    if (!invertible) return declined();
    // Only what can show: inside the picture painted on and the painter's clip.
    QRect box = toDevice.map(QPolygonF(s)).boundingRect().toAlignedRect();
    if (painter.device() && painter.device()->devType() == QInternal::Image)
        box &= static_cast<const QImage*>(painter.device())->rect();
    if (painter.hasClipping()) box &= device.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (box.isEmpty()) return true;

    // Where each device row meets the source, then the rows sampled (bands spread over Qt's pool, as Qt
    // spreads its own fills), then each band blitted over the span of its rows that holds the picture.
    const double L = s.left(), T = s.top(), R = s.right(), B = s.bottom();
    const int rows = box.height();
    std::vector<std::pair<int, int>> spans(static_cast<size_t>(rows));
    std::vector<ProjectedRowMap> maps(static_cast<size_t>(rows));
    // Per row, the pixels left out because they are covered later.
    std::vector<std::pair<int, int>> skips(static_cast<size_t>(rows), {0, 0});
    for (int row = 0; row < rows; ++row) {
        const double y = box.top() + row + 0.5;
        ProjectedRowMap m{inverse.m11(), inverse.m21() * y + inverse.dx(), inverse.m12(), inverse.m22() * y + inverse.dy(),
                 inverse.m13(), inverse.m23() * y + inverse.m33()};
        // The pixel centres that fall inside the source.
        double lo = box.left() + 0.5, hi = box.right() + 1.5;
        keepWhere(m.aw, m.bw - 1e-9, lo, hi);
        keepWhere(m.ax - L * m.aw, m.bx - L * m.bw, lo, hi);
        keepWhere(R * m.aw - m.ax, R * m.bw - m.bx, lo, hi);
        keepWhere(m.ay - T * m.aw, m.by - T * m.bw, lo, hi);
        keepWhere(B * m.aw - m.ay, B * m.bw - m.by, lo, hi);
        // Bounded to the box before it becomes an int: a nearly parallel edge puts its bound far away.
        const double first = box.left() + 0.5, last = box.right() + 1.5;
        lo = std::clamp(lo, first, last);
        hi = std::clamp(hi, first, last);
        const int from = std::clamp(int(std::ceil(lo - 0.5)) - box.left(), 0, box.width());
        const int to = hi > lo ? std::clamp(int(std::ceil(hi - 0.5)) - box.left(), from, box.width()) : from;
        spans[size_t(row)] = {from, to};
        maps[size_t(row)] = m;
        // The pixels whose centres lie half a pixel inside the covered part.
        double coveredLo = 0, coveredHi = 0;
        if (covered.size() >= 3 && to > from && crossing(covered, y, coveredLo, coveredHi)) {
            const double left = std::clamp(coveredLo - box.left(), double(from), double(to));
            const double right = std::clamp(coveredHi - box.left() - 1, double(from) - 1, double(to) - 1);
            const int a = int(std::ceil(left)), b = int(std::floor(right)) + 1;
            if (b > a) skips[size_t(row)] = {a, b};
        }
    }
    const ProjectedSource part{image.constBits(), image.bytesPerLine(), source.left(), source.top(), source.right(),
                               source.bottom()};
    const ProjectedRowPath path = bestProjectedRowPath();
    const auto sampleRow = [&](const ProjectedRowMap& map, int from, int to, quint32* line) {
        sampleProjectedRow(path, part, map, box.left() + 0.5, from, to, line);
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int bands = (rows + kBandRows - 1) / kBandRows;
    const int helpers = pool && !pool->contains(QThread::currentThread())
                            ? std::min(bands - 1, std::max(pool->maxThreadCount(), 0))
                            : 0;
    // With helpers every band is sampled before the blits; alone, each band is sampled into the same few rows
    // just before its blit, where they are still in cache.
    const bool rolling = helpers == 0;
    const size_t width = size_t(box.width());
    thread_local std::vector<quint32> pixels;
    pixels.resize(std::max(pixels.size(), width * size_t(rolling ? std::min(rows, kBandRows) : rows)));
    quint32* const out = pixels.data();
    const auto lineOf = [&](int row) { return out + size_t(rolling ? row % kBandRows : row) * width; };
    const auto sampleBand = [&](int band) {
        for (int row = band * kBandRows; row < std::min(rows, (band + 1) * kBandRows); ++row) {
            const auto [from, to] = spans[size_t(row)];
            quint32* line = lineOf(row);
            if (to <= from) continue;
            const auto [a, b] = skips[size_t(row)];
            if (b <= a) {
                sampleRow(maps[size_t(row)], from, to, line + from);
                continue;
            }
            if (a > from) sampleRow(maps[size_t(row)], from, a, line + from);
            std::memset(line + a, 0, size_t(b - a) * 4);
            if (to > b) sampleRow(maps[size_t(row)], b, to, line + b);
        }
    };
    if (helpers > 0) {
        const auto sampleBands = [&](int first, int step) {
            for (int band = first; band < bands; band += step) sampleBand(band);
        };
        QSemaphore done;
        for (int i = 1; i <= helpers; ++i)
            pool->start([&, i] {
                sampleBands(i, helpers + 1);
                done.release();
            });
        sampleBands(0, helpers + 1);
        done.acquire(helpers);
    }

    painter.save();
    painter.setTransform(QTransform());
    // Each band lands on whole device pixels: a plain blit.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int top = 0; top < rows; top += kBandRows) {
        const int height = std::min(kBandRows, rows - top);
        int left = box.width(), right = 0;
        for (int row = top; row < top + height; ++row) {
            const auto [from, to] = spans[size_t(row)];
            if (to <= from) continue;
            left = std::min(left, from);
            right = std::max(right, to);
        }
        if (right <= left) continue;
        if (rolling) sampleBand(top / kBandRows);
        // Clear what the band shows beside each row's samples.
        for (int row = top; row < top + height; ++row) {
            quint32* line = lineOf(row);
            const auto [from, to] = spans[size_t(row)];
            const int a = std::clamp(from, left, right), b = std::clamp(to, a, right);
            std::memset(line + left, 0, size_t(a - left) * 4);
            std::memset(line + b, 0, size_t(right - b) * 4);
        }
        QImage band(reinterpret_cast<const uchar*>(lineOf(top) + left), right - left, height, qsizetype(width) * 4,
                    QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(k);
        const QPointF place((box.left() + left - shift.x()) / k, (box.top() + top - shift.y()) / k);
        painter.drawImage(place, band);
    }
    painter.restore();
    return true;
}

}  // namespace

bool drawImageProjected(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source,
                        const QPolygonF& covered) {
    return drawImageResampledThrough(painter, at, image, source, covered, false, true);
}

bool drawImageResampled(QPainter& painter, const QPointF& at, const QImage& image) {
    return drawImageResampledThrough(painter, at, image, image.rect(), {}, true, false);
}

}  // namespace quorvalen
