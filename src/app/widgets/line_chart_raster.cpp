/*
 * Drawing happens in two phases: stroke, glow and fillArea compute premultiplied pixel values into
 * a Marks object, and apply blends those into the image. Each drawing method clears the marks,
 * sweeps the image columns from left to right, and ends with Marks::finish, which regroups the
 * columns into blocks and sorts them into bands of rows. apply relies on that band index to visit
 * only the rows asked for. The sweeps move forward only, so the points must come in order of x.
 * The scratch vectors are members reused between calls, so one raster serves one drawing call at a
 * time.
 */
#include "widgets/line_chart_raster.h"

#include <algorithm>
#include <array>
#include <climits>
#include <atomic>
#include <cmath>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace quorvalen {

namespace {

// x * a / 255 on both channel pairs of a pixel at once.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    // Two channels sit 16 bits apart, so each product has room: 255 * 255 + 254 + 128 = 65407
    // still fits and never carries into its neighbour. With a = 255 a channel comes back
    // unchanged: 200 * 255 = 51000, plus 199 plus 128 is 51327, and 51327 >> 8 is 200.
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    // The other two channels stay in the high bytes of their halves after the multiplication, so
    // they are masked in place instead of shifted down and back up.
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

inline std::uint32_t premultiplied(const QColor& c) { return qPremultiply(c.rgba()); }

// Shared by all rasters. It starts at the widest value, so nothing is capped until limitPath is
// called. Relaxed order is enough, since no other data is published through it.
std::atomic<LineChartRasterPath> widestPath{LineChartRasterPath::avx512};

LineChartRasterPath processorPath() {
#if defined(__GNUC__) && defined(__x86_64__)
    // Asked of the processor once, on the first call, and kept in a function static. The avx512
    // path needs both the F and the BW extension; a processor with only one of them falls through
    // to the avx2 test.
    static const LineChartRasterPath has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? LineChartRasterPath::avx512
        : __builtin_cpu_supports("avx2")                                         ? LineChartRasterPath::avx2
                                                                                 : LineChartRasterPath::baseline;
    return has;
#else
    return LineChartRasterPath::baseline;
#endif
}

// d = src + d * inverse / 255 over a run of pixels.
void blendRun(std::uint32_t* d, int n, std::uint32_t src, std::uint32_t inverse) {
    int k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    // Runs under eight pixels skip the path lookup, as no wide version could take any of them.
    // Otherwise each stage takes what the wider one left: 29 pixels on the avx512 path split into
    // 16, then 8, then 4 by SSE2 and 1 by the last loop. k counts the pixels done so far and must
    // stay exact, or pixels would be skipped or blended twice.
    if (n >= 8) {
        const LineChartRasterPath path = LineChartRaster::path();
        if (path == LineChartRasterPath::avx512 && n >= 16) k = detail::blendLineChartRunAvx512(d, n, src, inverse);
        if (path != LineChartRasterPath::baseline) k += detail::blendLineChartRunAvx2(d + k, n - k, src, inverse);
    }
#endif
#if defined(__SSE2__)
    const __m128i s = _mm_set1_epi32(static_cast<int>(src));
    // The products are unsigned 16 bit: 255 * 255 + 128 = 65153 fits, which is why the unsigned
    // high multiplication is used after the low one.
    const __m128i a = _mm_set1_epi16(static_cast<short>(inverse));
    const __m128i half = _mm_set1_epi16(0x80);
    // (t + (t >> 8)) >> 8 of t = x * a + 128 is the high half of t * 257.
    const __m128i m257 = _mm_set1_epi16(257);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 4 <= n; k += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), a), half), m257);
        const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), a), half), m257);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_add_epi8(_mm_packus_epi16(lo, hi), s));
    }
#endif
    // The plain addition relies on src being premultiplied and inverse being 255 minus its alpha.
    // With alpha 64 no channel of src exceeds 64 and no scaled channel of the image exceeds 191,
    // so the sum stays within 255 and nothing carries into the next channel.
    for (; k < n; ++k) d[k] = src + byteMul(d[k], inverse);
}

// Standard normal distribution function by table, over -4..4 sigma.
class NormalTable {
public:
    NormalTable() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // 513 entries make 512 steps of 1/64 sigma, which puts z = 0 exactly on entry 256 with
            // the value 0.5.
            const double z = -4.0 + 8.0 * static_cast<double>(i) / (values_.size() - 1);
            values_[i] = static_cast<float>(0.5 * std::erfc(-z / std::sqrt(2.0)));
        }
    }
    // Takes the nearest entry without interpolating: z = 1 gives 5 / 8 * 512 = 320, about 0.841.
    // The two early returns also keep the index within 0..512.
    float operator()(float z) const {
        if (z <= -4.0f) return 0.0f;
        if (z >= 4.0f) return 1.0f;
        const float at = (z + 4.0f) / 8.0f * static_cast<float>(values_.size() - 1);
        return values_[static_cast<std::size_t>(at + 0.5f)];
    }

private:
    std::array<float, 513> values_{};
};

// Built on first use and shared from then on, so the erfc calls are paid for once.
const NormalTable& normal() {
    static const NormalTable table;
    return table;
}

}  // namespace

// The pixel pointer is taken once here and used for every later blend, so the image must outlive
// the raster and keep its pixel buffer meanwhile. QImage::bits detaches a shared image first, so
// copies made before this point are not drawn on. The stride is counted in pixels, not bytes,
// hence the division by 4.
LineChartRaster::LineChartRaster(QImage& image)
    : image_(image),
      bits_(reinterpret_cast<std::uint32_t*>(image.bits())),
      stride_(static_cast<int>(image.bytesPerLine() / 4)),
      width_(image.width()),
      height_(image.height()) {}

// Equal neighbouring x values pass, so vertical segments are allowed, and so do lines of no or one
// point. The drawing methods do not run this test themselves; a caller unsure of its points has
// to.
bool LineChartRaster::isXMonotone(const std::vector<QPointF>& polyline) {
    for (std::size_t i = 1; i < polyline.size(); ++i)
        if (polyline[i].x() < polyline[i - 1].x()) return false;
    return true;
}


// Drawing methods call this before their early returns, so a line with nothing to draw leaves
// empty marks and not those of the previous curve. The null bounds make apply return at once.
void LineChartRaster::Marks::clear() {
    columns.clear();
    values.clear();
    blocks.clear();
    blockValues.clear();
    blockBands.clear();
    columnBands.clear();
    spans.clear();
    bounds_ = QRect();
}

// Holds for the whole process, not for one raster. Naming a path wider than the processor's has no
// effect, because path takes the narrower of the two.
void LineChartRaster::limitPath(LineChartRasterPath widest) { widestPath.store(widest, std::memory_order_relaxed); }

LineChartRasterPath LineChartRaster::path() {
    // The minimum works because the enum lists its paths from narrowest to widest; a new path must
    // be inserted in that order.
    return std::min(widestPath.load(std::memory_order_relaxed), processorPath());
}

namespace {

// Rows of eight pixels, each blended with its own value as a column's are.
void blendRowsOfEight(std::uint32_t* row, int stride, int rows, const std::uint32_t* values) {
#if defined(__GNUC__) && defined(__x86_64__)
    // The avx512 path goes here as well: a row is eight pixels of 32 bits, which is exactly one
    // 256-bit register.
    if (LineChartRaster::path() != LineChartRasterPath::baseline) {
        detail::blendLineChartRowsAvx2(row, stride, rows, values);
        return;
    }
#endif
    // The image advances by its stride while the values are packed eight to a row without gaps.
    for (int r = 0; r < rows; ++r, row += stride, values += 8) {
#if defined(__SSE2__)
        // byteMul of four pixels at a time, each by its own value's inverse alpha.
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(0x80);
        for (int j = 0; j < 8; j += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
            // Each lane gets its own inverse alpha, which is then copied to the lane's upper 16
            // bits: alpha 0x40 gives 0xBF, then 0x00BF00BF. Unpacking the lanes with themselves
            // below yields four equal factors per pixel, one for each channel.
            __m128i a = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(sp, 24));
            a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
            __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi32(a, a));
            __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi32(a, a));
            lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half), 8);
            // For a zero value the factor is 255, which gives the pixel back unchanged, and zero
            // is added. Empty cells of a block therefore need no test.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), _mm_add_epi8(_mm_packus_epi16(lo, hi), sp));
        }
#else
        for (int j = 0; j < 8; ++j) row[j] = values[j] + byteMul(row[j], 255 - (values[j] >> 24));
#endif
    }
}

}  // namespace

// Works in three steps: neighbouring columns are gathered into blocks, the values of the remaining
// columns are packed together, and both lists are cut and sorted by band before the bounds are
// taken. Columns have to be added from left to right, since only entries next to each other in the
// list are tested for grouping. It must run once after the last mark is added, because apply finds
// blocks and columns through the band indexes built here.
void LineChartRaster::Marks::finish() {
    // No pixel is blended twice by one set of marks, so blocks, columns and spans may blend in any order.
    std::vector<Column> alone;
    const std::size_t count = columns.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Column& column = columns[i];
        const int wide = column.pair ? 2 : 1;
        const int group = 8 / wide;
        // Checked before side[j] is read, so a group never reaches past the end of the list. All
        // members must agree on pairing and follow one another without a gap in x.
        bool together = i + group <= count;
        const Column* side = columns.data() + i;
        for (int j = 1; j < group && together; ++j)
            together = side[j].pair == column.pair && side[j].x == column.x + j * wide;
        int top = column.y, bottom = column.y + column.count;
        std::size_t blended = 0;
        for (int j = 0; j < group && together; ++j) {
            top = std::min(top, side[j].y);
            bottom = std::max(bottom, side[j].y + side[j].count);
            blended += static_cast<std::size_t>(std::max(0, side[j].count) * wide);
        }
        // Weighs the block's whole rectangle against the pixels it would blend. Eight columns of
        // 20 rows within a range of 24 rows give 192 cells for 160 pixels and become a block; if
        // each starts 20 rows below the last, there are 1280 cells for 160 pixels and they stay
        // columns.
        const std::size_t cells = together ? static_cast<std::size_t>(bottom - top) * 8 : 0;
        // Not where the columns' rows lie far apart (a steep part): most of the rows would blend nothing.
        if (!together || cells > 2 * blended) {
            // Only the first column of the failed group is set aside; the next round tries again
            // from the column after it, so a block can start at any x.
            alone.push_back(column);
            continue;
        }
        const std::size_t offset = blockValues.size();
        blocks.push_back({column.x, top, bottom - top, static_cast<int>(offset)});
        // New cells start at zero, so rows of the block that a shorter column does not reach leave
        // the image as it was.
        blockValues.resize(offset + cells, 0u);
        for (int j = 0; j < group; ++j) {
            const std::uint32_t* from = values.data() + side[j].offset;
            std::uint32_t* to = blockValues.data() + offset + static_cast<std::size_t>(side[j].y - top) * 8 + j * wide;
            for (int k = 0; k < side[j].count; ++k)
                for (int w = 0; w < wide; ++w) to[k * 8 + w] = from[k];
        }
        // Together with the loop's own increment this skips the whole group: eight columns, or
        // four pairs.
        i += static_cast<std::size_t>(group - 1);
    }
    // Only the values of the columns left alone are read from here on.
    std::vector<std::uint32_t> kept;
    // Offsets are rewritten as the values are copied, because the values that went into blocks are
    // dropped and the rest move down.
    for (Column& column : alone) {
        const std::size_t from = static_cast<std::size_t>(column.offset);
        column.offset = static_cast<int>(kept.size());
        kept.insert(kept.end(), values.begin() + from, values.begin() + from + std::max(0, column.count));
    }
    columns = std::move(alone);
    values = std::move(kept);
    // Cut at the bands' edges and sorted by band, keeping their order inside each.
    const auto byBand = [](auto& items, std::vector<int>& bands, auto rowsOf, auto cut) {
        bands.clear();
        if (items.empty()) return;
        std::decay_t<decltype(items)> pieces;
        for (const auto& item : items) {
            const int end = item.y + rowsOf(item);
            for (int y = item.y; y < end;) {
                // The next band edge below y, or the item's end if that comes first. An item on
                // rows 30 to 39 becomes rows 30 and 31 in band 0 and rows 32 to 39 in band 1. The
                // division needs y >= 0, which the drawing methods ensure by clamping their rows.
                const int next = std::min(end, (y / kBandRows + 1) * kBandRows);
                pieces.push_back(cut(item, y, next - y));
                y = next;
            }
        }
        int count = 0;
        for (const auto& piece : pieces) count = std::max(count, piece.y / kBandRows + 1);
        // A counting sort. Counts are stored one place further on, so that summing them gives the
        // start of each band: 3, 0 and 2 pieces in three bands become 0, 3, 3, 5. An empty band
        // has equal start and end.
        bands.assign(static_cast<std::size_t>(count) + 1, 0);
        for (const auto& piece : pieces) ++bands[static_cast<std::size_t>(piece.y / kBandRows) + 1];
        for (int k = 0; k < count; ++k) bands[k + 1] += bands[k];
        // A copy of the starts serves as write positions, leaving bands itself intact for apply.
        std::vector<int> at(bands.begin(), bands.end() - 1);
        items.resize(pieces.size());
        for (const auto& piece : pieces) items[static_cast<std::size_t>(at[piece.y / kBandRows]++)] = piece;
    };
    // Pieces point into the same values as the uncut item, so cutting copies no pixel data. The
    // offset moves on by eight values a row for a block and by one for a column.
    byBand(blocks, blockBands, [](const Block& b) { return b.rows; },
           [](const Block& b, int y, int rows) { return Block{b.x, y, rows, b.offset + (y - b.y) * 8}; });
    byBand(columns, columnBands, [](const Column& c) { return c.count; },
           [](const Column& c, int y, int rows) { return Column{c.x, y, rows, c.offset + (y - c.y), c.pair}; });
    // Right and bottom are exclusive here. With nothing added, x0 stays above x1 and the result is
    // a null rectangle.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    const auto add = [&](int left, int right, int top, int bottom) {
        x0 = std::min(x0, left);
        x1 = std::max(x1, right);
        y0 = std::min(y0, top);
        y1 = std::max(y1, bottom);
    };
    for (const Block& b : blocks)
        if (b.rows > 0) add(b.x, b.x + 8, b.y, b.y + b.rows);
    for (const Column& c : columns)
        if (c.count > 0) add(c.x, c.x + (c.pair ? 2 : 1), c.y, c.y + c.count);
    for (const Span& s : spans)
        if (s.x1 > s.x0) add(s.x0, s.x1, s.y, s.y + 1);
    bounds_ = x0 < x1 && y0 < y1 ? QRect(x0, y0, x1 - x0, y1 - y0) : QRect();
}

// Only rows are clipped here. The x positions are used as they stand, which is why the marks must
// come from an image of the same size.
void LineChartRaster::apply(const Marks& marks, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, height_);
    // QRect::bottom is the last row inside the rectangle, not the one after it, hence the
    // different comparisons for top and bottom.
    if (first >= last || !marks.bounds().isValid() || marks.bounds().top() >= last || marks.bounds().bottom() < first)
        return;
    const auto inBands = [&](const auto& items, const std::vector<int>& bands) {
        // Rows 40 to 69 select bands 1 and 2, that is rows 32 to 95, and the loops below trim each
        // item to the rows asked for. With an empty index count is -1, from equals to, and the
        // span is empty.
        const int count = static_cast<int>(bands.size()) - 1;
        const int from = std::min(count, first / kBandRows);
        const int to = std::min(count, (last - 1) / kBandRows + 1);
        return std::span(items.data() + (from < to ? bands[from] : 0), from < to ? bands[to] - bands[from] : 0);
    };
    for (const Marks::Block& block : inBands(marks.blocks, marks.blockBands)) {
        const int r0 = std::max(block.y, first);
        const int r1 = std::min(block.y + block.rows, last);
        if (r0 < r1)
            blendRowsOfEight(bits_ + r0 * stride_ + block.x, stride_, r1 - r0,
                             marks.blockValues.data() + block.offset + static_cast<std::size_t>(r0 - block.y) * 8);
    }
    for (const Marks::Column& column : inBands(marks.columns, marks.columnBands)) {
        const int r0 = std::max(column.y, first);
        const int r1 = std::min(column.y + column.count, last);
        if (r0 >= r1) continue;
        std::uint32_t* pixel = bits_ + r0 * stride_ + column.x;
        // Skips the values of the rows cut off at the top, so the first value read belongs to row
        // r0.
        const std::uint32_t* value = marks.values.data() + column.offset + (r0 - column.y);
#if defined(__SSE2__)
        if (column.pair) {
            // byteMul on both pixels of the pair at once.
            const __m128i zero = _mm_setzero_si128();
            const __m128i half = _mm_set1_epi16(0x80);
            for (int k = 0; k < r1 - r0; ++k, pixel += stride_) {
                // A zero value blends to the pixel as it was: no branch.
                const std::uint32_t sp = value[k];
                const __m128i a = _mm_set1_epi16(static_cast<short>(255 - (sp >> 24)));
                // Loads and stores exactly eight bytes, the two pixels of the pair, so the pixel
                // to their right is not touched.
                const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)), zero);
                __m128i t = _mm_mullo_epi16(px, a);
                t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
                const __m128i out = _mm_add_epi8(_mm_packus_epi16(t, zero), _mm_set1_epi32(static_cast<int>(sp)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), out);
            }
            continue;
        }
#endif
        // Handles unpaired columns, and pairs too where SSE2 is not available.
        for (int k = 0; k < r1 - r0; ++k, pixel += stride_) {
            const std::uint32_t sp = value[k];
            const std::uint32_t inverse = 255 - (sp >> 24);
            pixel[0] = sp + byteMul(pixel[0], inverse);
            if (column.pair) pixel[1] = sp + byteMul(pixel[1], inverse);
        }
    }
    // The binary search needs the spans in row order. finish does not sort them; fillArea adds
    // them row by row.
    const auto from = std::lower_bound(marks.spans.begin(), marks.spans.end(), first,
                                       [](const Marks::Span& span, int row) { return span.y < row; });
    for (auto span = from; span != marks.spans.end() && span->y < last; ++span)
        blendRun(bits_ + span->y * stride_ + span->x0, span->x1 - span->x0, span->color, 255 - (span->color >> 24));
}

// Visits each segment only in the columns it crosses and widens their extents. From (0.5, 10) to
// (2.5, 30), column 1 sees the piece from x = 1 to 2, so its extent is 15 to 25.
void LineChartRaster::columnExtents(const std::vector<QPointF>& line, int first, int last) {
    const int count = last - first + 1;
    lo_.assign(count, 1e30f);
    hi_.assign(count, -1e30f);
    for (std::size_t i = 1; i < line.size(); ++i) {
        const QPointF& a = line[i - 1];
        const QPointF& b = line[i];
        const int c0 = std::max(first, static_cast<int>(std::floor(a.x())));
        const int c1 = std::min(last, static_cast<int>(std::floor(b.x())));
        const double dx = b.x() - a.x();
        for (int c = c0; c <= c1; ++c) {
            // The piece of the segment inside column c.
            const double x0 = std::max(a.x(), static_cast<double>(c));
            const double x1 = std::min(b.x(), static_cast<double>(c + 1));
            // A vertical segment has no slope to follow, so its full height goes into its one
            // column.
            const double y0 = dx > 0.0 ? a.y() + (x0 - a.x()) / dx * (b.y() - a.y()) : a.y();
            const double y1 = dx > 0.0 ? a.y() + (x1 - a.x()) / dx * (b.y() - a.y()) : b.y();
            float& l = lo_[c - first];
            float& h = hi_[c - first];
            l = std::min({l, static_cast<float>(y0), static_cast<float>(y1)});
            h = std::max({h, static_cast<float>(y0), static_cast<float>(y1)});
        }
    }
}

// Coverage falls off linearly over one pixel at the edge: half + 0.5 minus the distance from the
// pixel centre to the line, limited to 0..1. At width 3 a centre up to 1 away is fully covered,
// one 1.5 away gets 0.5, stored as 128 of 255, and one 2 away gets nothing.
void LineChartRaster::stroke(const std::vector<QPointF>& line, double width, const QColor& color, Marks& marks) {
    marks.clear();
    if (line.size() < 2 || width <= 0.0 || color.alpha() == 0) return;
    const std::uint32_t src = premultiplied(color);
    const float half = static_cast<float>(width / 2.0);
    // A pixel centre farther than this from the line gets no coverage.
    const float reach = half + 0.5f;
    const float reach2 = reach * reach;
    const int first = std::max(0, static_cast<int>(std::floor(line.front().x() - reach)));
    const int last = std::min(width_ - 1, static_cast<int>(std::floor(line.back().x() + reach)));
    if (first > last) return;
    segments_.resize(line.size() - 1);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Segment& g = segments_[i];
        g.ax = static_cast<float>(line[i].x());
        g.ay = static_cast<float>(line[i].y());
        g.dx = static_cast<float>(line[i + 1].x()) - g.ax;
        g.dy = static_cast<float>(line[i + 1].y()) - g.ay;
        const float len = g.dx * g.dx + g.dy * g.dy;
        // The reciprocal of the squared length. For repeated points it is zero, which pins the
        // nearest point to the segment's start and avoids dividing by zero.
        g.inverseLength = len > 0.0f ? 1.0f / len : 0.0f;
        g.top = std::min(g.ay, g.ay + g.dy) - reach;
        g.bottom = std::max(g.ay, g.ay + g.dy) + reach;
    }
    const std::size_t n = segments_.size();
    // Start of the window of segments near the current column. It only moves forward, because
    // neither the columns nor the segments' end points go back in x.
    std::size_t lo = 0;
    for (int c = first; c <= last; ++c) {
        const float cx = static_cast<float>(c) + 0.5f;
        // Segments whose x range comes within reach of this column.
        while (lo < n && segments_[lo].ax + segments_[lo].dx < cx - reach) ++lo;
        // The end of the window is searched anew from lo for each column, since the y range has to
        // be gathered over all its segments anyway.
        std::size_t hi = lo;
        float ymin = 1e30f, ymax = -1e30f;
        while (hi < n && segments_[hi].ax <= cx + reach) {
            ymin = std::min(ymin, segments_[hi].top);
            ymax = std::max(ymax, segments_[hi].bottom);
            ++hi;
        }
        if (hi == lo) continue;
        // Stores one value per row, zeros included, so that a column's count matches its values.
        const auto put = [&](float coverage) {
            marks.values.push_back(coverage <= 0.0f ? 0u
                                   : coverage >= 1.0f
                                       ? src
                                       : byteMul(src, static_cast<std::uint32_t>(coverage * 255.0f + 0.5f)));
        };
        // Must be called before the column's values are put, because it records the current size
        // of values as the offset.
        const auto column = [&](int r0, int r1) {
            if (r0 <= r1) marks.columns.push_back({c, r0, r1 - r0 + 1, static_cast<int>(marks.values.size()), false});
        };
        // Away from the ends and where the line is no steeper than 45 degrees, the distance to the
        // line is the vertical distance times the cosine of its slope.
        bool gentle = segments_[lo].ax < cx - reach && segments_[hi - 1].ax + segments_[hi - 1].dx > cx + reach;
        // One segment within reach that is steeper than 45 degrees is enough to send the column to
        // the full distance search below.
        for (std::size_t i = lo; gentle && i < hi; ++i) gentle = std::abs(segments_[i].dy) <= segments_[i].dx;
        if (gentle) {
            // Picks the segment that spans the column's centre; only its slope and height are used
            // for the column.
            std::size_t at = lo;
            while (at + 1 < hi && segments_[at].ax + segments_[at].dx < cx) ++at;
            const Segment& g = segments_[at];
            const float slope = g.dx > 0.0f ? g.dy / g.dx : 0.0f;
            const float y = g.ay + slope * (cx - g.ax);
            const float cosine = 1.0f / std::sqrt(1.0f + slope * slope);
            // A sloped line covers more rows than its width. At slope 1 and reach 2 the extent is
            // about 2.83 rows, and a centre 2.5 rows away is 1.77 from the line, which at width 3
            // leaves a coverage of 0.23.
            const float extent = reach / cosine;
            const int r0 = std::max(0, static_cast<int>(std::floor(y - extent)));
            const int r1 = std::min(height_ - 1, static_cast<int>(std::floor(y + extent)));
            column(r0, r1);
            for (int r = r0; r <= r1; ++r)
                put(std::min(1.0f, half + 0.5f - std::abs(static_cast<float>(r) + 0.5f - y) * cosine));
            continue;
        }
        const int r0 = std::max(0, static_cast<int>(std::floor(ymin)));
        const int r1 = std::min(height_ - 1, static_cast<int>(std::floor(ymax)));
        if (r0 > r1) continue;
        // Nearest squared distance per row, each segment visiting only the rows within its reach.
        // Three more: four rows at a time may run past a segment's last row, where it is out of reach.
        const std::size_t rows = static_cast<std::size_t>(r1 - r0 + 1);
        if (best_.size() < rows + 3) best_.resize(rows + 3);
        // Rows that no segment comes near keep the squared reach, which the loop at the end turns
        // into a coverage of zero.
        std::fill_n(best_.begin(), rows + 3, reach2);
        for (std::size_t i = lo; i < hi; ++i) {
            const Segment& g = segments_[i];
            // Clamped to the column's rows, as best_ holds entries for r0 to r1 plus the three
            // spare ones.
            const int ra = std::max(r0, static_cast<int>(std::floor(g.top)));
            const int rb = std::min(r1, static_cast<int>(std::floor(g.bottom)));
            const float px = cx - g.ax;
            float* b = best_.data() + (ra - r0);
            const float base = static_cast<float>(ra) + 0.5f - g.ay;
            int k = 0;
#if defined(__SSE2__)
            // The same operations in the same order on four rows at a time.
            const __m128 along = _mm_set1_ps(px * g.dx);
            const __m128 vpx = _mm_set1_ps(px), vdx = _mm_set1_ps(g.dx), vdy = _mm_set1_ps(g.dy);
            const __m128 inverse = _mm_set1_ps(g.inverseLength);
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), first4 = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
            const __m128 vbase = _mm_set1_ps(base);
            // Runs until every row is done, so k ends past rb - ra and the scalar loop after it
            // has nothing left to do.
            for (; k <= rb - ra; k += 4) {
                const __m128 py = _mm_add_ps(vbase, _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), first4));
                const __m128 t =
                    _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(along, _mm_mul_ps(py, vdy)), inverse), zero), one);
                const __m128 ex = _mm_sub_ps(vpx, _mm_mul_ps(t, vdx));
                const __m128 ey = _mm_sub_ps(py, _mm_mul_ps(t, vdy));
                const __m128 d = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
                _mm_storeu_ps(b + k, _mm_min_ps(d, _mm_loadu_ps(b + k)));
            }
#endif
            for (; k <= rb - ra; ++k) {
                const float py = base + static_cast<float>(k);
                // Finds the nearest point as a fraction of the segment. The clamp stops at its
                // ends, which rounds the caps and joints: with dx = 4, dy = 0 and px = 6 the
                // fraction 1.5 becomes 1, and the distance is taken from the end point. Squares
                // are compared, so a root is needed only once per row.
                const float t = std::clamp((px * g.dx + py * g.dy) * g.inverseLength, 0.0f, 1.0f);
                const float ex = px - t * g.dx, ey = py - t * g.dy;
                b[k] = std::min(b[k], ex * ex + ey * ey);
            }
        }
        column(r0, r1);
        for (int r = r0; r <= r1; ++r) {
            const float b = best_[static_cast<std::size_t>(r - r0)];
            put(b < reach2 ? std::min(1.0f, half + 0.5f - std::sqrt(b)) : 0.0f);
        }
    }
    marks.finish();
}

// Blurs vertically only, treating each column as a solid band from its lowest to its highest y,
// widened by half the stroke width. The blurred value is the difference of the normal distribution
// at the band's two edges. With sigma 4 and width 4, a pixel centre on a flat line gets phi(0.5) -
// phi(-0.5) = 0.383, or 98 of 255.
void LineChartRaster::glow(const std::vector<QPointF>& line, double width, const QColor& color, double sigma,
                           Marks& marks) {
    marks.clear();
    if (line.size() < 2 || color.alpha() == 0 || sigma <= 0.0) return;
    const std::uint32_t src = premultiplied(color);
    const float half = static_cast<float>(width / 2.0);
    const float s = static_cast<float>(sigma);
    // Beyond 2.5 sigma the glow is under 1 % of its colour.
    const float reach = half + 2.5f * s;
    const int spread = std::max(1, static_cast<int>(std::ceil(sigma / 2.0)));
    // Goes past both ends of the line by spread columns. Those hold no line of their own and take
    // their band from their neighbours.
    const int first = std::max(0, static_cast<int>(std::floor(line.front().x())) - spread);
    const int last = std::min(width_ - 1, static_cast<int>(std::floor(line.back().x())) + spread);
    if (first > last) return;
    // Fills lo_ and hi_ with index 0 at column first, so the loops below subtract first when
    // reading them.
    columnExtents(line, first, last);
    const NormalTable& phi = normal();
    const int count = last - first + 1;
    // Columns in pairs: the glow is far softer than a pixel, so a pair shares its values.
    for (int c = first; c <= last; c += 2) {
        // With an odd number of columns the last one stands alone; as a pair it would write one
        // column beyond last, possibly off the image.
        const bool pair = c + 1 <= last;
        // The band of the neighbouring columns too, so steep parts glow sideways.
        float l = 1e30f, h = -1e30f;
        for (int k = std::max(0, c - first - spread); k <= std::min(count - 1, c - first + 1 + spread); ++k) {
            l = std::min(l, lo_[k]);
            h = std::max(h, hi_[k]);
        }
        // Still the starting values: no part of the line lies in any of the columns looked at.
        if (l > h) continue;
        const int r0 = std::max(0, static_cast<int>(std::floor(l - reach)));
        const int r1 = std::min(height_ - 1, static_cast<int>(std::floor(h + reach)));
        // Rows this deep inside the band are fully covered.
        const float solidTop = l - half + 2.5f * s;
        // On a band too thin to have a solid core solidTop lies below solidBottom on the image, so
        // every row passes the test in the loop and is computed from the table.
        const float solidBottom = h + half - 2.5f * s;
        if (r0 > r1) continue;
        marks.columns.push_back({c, r0, r1 - r0 + 1, static_cast<int>(marks.values.size()), pair});
        for (int r = r0; r <= r1; ++r) {
            const float cy = static_cast<float>(r) + 0.5f;
            int coverage = 255;
            if (cy < solidTop || cy > solidBottom) {
                const float v = phi((h + half - cy) / s) - phi((l - half - cy) / s);
                coverage = static_cast<int>(v * 255.0f + 0.5f);
            }
            marks.values.push_back(coverage <= 0    ? 0u
                                   : coverage >= 255 ? src
                                                     : byteMul(src, static_cast<std::uint32_t>(coverage)));
        }
    }
    marks.finish();
}

// Splits the area in two parts that never share a pixel: spans from each column's first fully
// covered row downwards, and a single-pixel column for the partly covered row just above it.
void LineChartRaster::fillArea(const std::vector<QPointF>& line, const QColor& topColor, const QColor& bottomColor,
                               Marks& marks) {
    marks.clear();
    if (line.size() < 2 || (topColor.alpha() == 0 && bottomColor.alpha() == 0)) return;
    // Keeps the columns whose centres lie between the line's ends: a line from x = 2.3 to 7.4
    // fills columns 2 to 6, with centres 2.5 to 6.5.
    const int first = std::max(0, static_cast<int>(std::ceil(line.front().x() - 0.5)));
    const int last = std::min(width_ - 1, static_cast<int>(std::floor(line.back().x() - 0.5)));
    if (first > last) return;
    // The line's y at each column centre.
    const int count = last - first + 1;
    top_.assign(count, 1e30f);
    std::size_t seg = 0;
    float minTop = 1e30f;
    for (int c = first; c <= last; ++c) {
        const double cx = c + 0.5;
        while (seg + 2 < line.size() && line[seg + 1].x() < cx) ++seg;
        const QPointF& a = line[seg];
        const QPointF& b = line[seg + 1];
        const double dx = b.x() - a.x();
        const double y = dx > 0.0 ? a.y() + (cx - a.x()) / dx * (b.y() - a.y()) : std::min(a.y(), b.y());
        // A line above the image is held at -1, which still yields start row 0 and no edge pixel.
        top_[c - first] = static_cast<float>(std::max(y, -1.0));
        minTop = std::min(minTop, top_[c - first]);
    }
    const int firstRow = std::max(0, static_cast<int>(std::floor(minTop)));
    const QColor tc = topColor.toRgb();
    const QColor bc = bottomColor.toRgb();
    rowColor_.assign(height_, 0);
    for (int r = firstRow; r < height_; ++r) {
        // Taken at the row's centre over the full image height, so the gradient does not depend on
        // where the line runs. The colours are mixed before premultiplying: on 4 rows, alpha 200
        // to 0 gives 175 in row 0.
        const double t = (r + 0.5) / height_;
        const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
        rowColor_[r] = premultiplied(QColor(mix(tc.red(), bc.red()), mix(tc.green(), bc.green()),
                                            mix(tc.blue(), bc.blue()), mix(tc.alpha(), bc.alpha())));
    }
    // Each column is covered fully from its start row down; the row above holds the partial edge.
    start_.resize(count);
    // One entry more than there are rows, because a column whose line lies at or below the bottom
    // edge starts at height_.
    startsAt_.assign(height_ + 1, 0);
    for (int k = 0; k < count; ++k) {
        start_[k] = std::clamp(static_cast<int>(std::ceil(top_[k])), 0, height_);
        startsAt_[start_[k]] = 1;
        const int edge = start_[k] - 1;
        if (edge < 0) continue;
        // For a line at y = 10.3 the column starts at row 11, and row 10 is the edge with a cover
        // of 0.7. A line exactly on a row boundary has cover 0 and needs no edge pixel.
        const float cover = static_cast<float>(start_[k]) - top_[k];
        const std::uint32_t src = rowColor_[edge];
        if (cover <= 0.0f || (src >> 24) == 0) continue;
        marks.columns.push_back({first + k, edge, 1, static_cast<int>(marks.values.size()), false});
        marks.values.push_back(byteMul(src, static_cast<std::uint32_t>(std::min(1.0f, cover) * 255.0f + 0.5f)));
    }
    std::vector<std::pair<int, int>>& runs = runs_;
    runs.clear();
    for (int r = firstRow; r < height_; ++r) {
        // The covered runs change only on rows where a column starts.
        if (startsAt_[r] || r == firstRow) {
            // Start rows 3, 2, 2, 5 give the run 1 to 3 on row 2, 0 to 3 from row 3 and 0 to 4
            // from row 5, ends excluded.
            runs.clear();
            for (int k = 0; k < count;) {
                if (start_[k] > r) {
                    ++k;
                    continue;
                }
                const int b = k;
                while (k < count && start_[k] <= r) ++k;
                runs.emplace_back(b, k);
            }
        }
        const std::uint32_t src = rowColor_[r];
        // Comes after the runs are rebuilt, so a fully transparent row adds no spans yet leaves
        // the right runs for the rows below it.
        if ((src >> 24) == 0) continue;
        for (const auto& [b, e] : runs) marks.spans.push_back({r, first + b, first + e, src});
    }
    marks.finish();
}

}  // namespace quorvalen
