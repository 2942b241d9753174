// Compiled with AVX2 enabled; called only where the processor has it.
#include "widgets/projected_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>

namespace quorvalen::detail {

namespace {

// Two neighbouring pixels at each of two offsets, as the low and high halves of a 128-bit lane.
inline __m128i pairsAt(const quint32* bits, int first, int second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(bits + second)));
}

// Each pixel's two columns (top (256 - dy) + bottom dy) / 256, then (left (256 - dx) + right dx) / 256, truncated
// per channel, in the low half of its 128-bit lane; `pick` selects the pixel's weights in each lane.
inline __m256i blended(__m256i top, __m256i bottom, __m256i dyBoth, __m256i dxPair, __m256i pick) {
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i wy = _mm256_shuffle_epi8(dyBoth, pick);
    const __m256i column = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(top, _mm256_sub_epi16(whole, wy)), _mm256_mullo_epi16(bottom, wy)), 8);
    const __m256i products = _mm256_mullo_epi16(column, _mm256_shuffle_epi8(dxPair, pick));
    return _mm256_srli_epi16(_mm256_add_epi16(products, _mm256_bsrli_epi128(products, 8)), 8);
}

// The shuffle that spreads 32-bit lane k of each 128-bit half over the whole half: its low 16 bits on the first
// four 16-bit lanes, its high 16 bits on the last four.
inline __m256i pickOf(int k) {
    const char a = char(4 * k), b = char(4 * k + 1), c = char(4 * k + 2), d = char(4 * k + 3);
    return _mm256_setr_epi8(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d, a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d);
}

// Affine: w is exactly 1 on every pixel, and dividing by it changes no bit.
template <bool kAffine>
void sampleRow(const ProjectedSource& source, const ProjectedRowMap& m, double x0, int from, int to, quint32* out) {
    // Coordinates eight pixels at a time in single precision relative to the row start, exactly as the baseline
    // computes them four at a time; each pixel's two pairs of neighbours loaded as 64-bit values (gathers are
    // slower on some processors) and interpolated as 16-bit lanes.
    const __m256 fax = _mm256_set1_ps(float(m.ax)), fbx = _mm256_set1_ps(float(m.ax * x0 + m.bx));
    const __m256 fay = _mm256_set1_ps(float(m.ay)), fby = _mm256_set1_ps(float(m.ay * x0 + m.by));
    const __m256 faw = _mm256_set1_ps(float(m.aw)), fbw = _mm256_set1_ps(float(m.aw * x0 + m.bw));
    const __m256 bias = _mm256_set1_ps(float(kProjectedBias) - 0.5f), subpixels = _mm256_set1_ps(256.f);
    const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i biasInt = _mm256_set1_epi32(kProjectedBias);
    // Inside where left <= sx < right and top <= sy < bottom: both neighbours of each axis lie in the part.
    const __m256i leftLess = _mm256_set1_epi32(source.left - 1), right = _mm256_set1_epi32(source.right);
    const __m256i topLess = _mm256_set1_epi32(source.top - 1), bottom = _mm256_set1_epi32(source.bottom);
    const int stride = int(source.bytesPerLine / 4);
    const __m256i strideVector = _mm256_set1_epi32(stride);
    const __m256i fraction = _mm256_set1_epi32(255), whole = _mm256_set1_epi32(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pick0 = pickOf(0), pick1 = pickOf(1), pick2 = pickOf(2), pick3 = pickOf(3);
    const quint32* bits = reinterpret_cast<const quint32*>(source.bits);
    alignas(32) int offsets[8];
    for (int i = from; i < to; i += 8) {
        const __m256 x = _mm256_add_ps(_mm256_set1_ps(float(i)), steps);
        __m256 u = _mm256_add_ps(_mm256_mul_ps(fax, x), fbx);
        __m256 v = _mm256_add_ps(_mm256_mul_ps(fay, x), fby);
        if constexpr (!kAffine) {
            const __m256 w = _mm256_add_ps(_mm256_mul_ps(faw, x), fbw);
            u = _mm256_div_ps(u, w);
            v = _mm256_div_ps(v, w);
        }
        const __m256i vx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(u, bias), subpixels));
        const __m256i vy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(v, bias), subpixels));
        const __m256i sx = _mm256_sub_epi32(_mm256_srai_epi32(vx, 8), biasInt);
        const __m256i sy = _mm256_sub_epi32(_mm256_srai_epi32(vy, 8), biasInt);
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(sx, leftLess), _mm256_cmpgt_epi32(right, sx)),
            _mm256_and_si256(_mm256_cmpgt_epi32(sy, topLess), _mm256_cmpgt_epi32(bottom, sy)));
        // Samples outside read the first pixels (the part is at least 2 by 2) and come out clear.
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                           _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(sy, strideVector), sx), inside));
        // Lanes: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
        const __m256i topA = _mm256_setr_m128i(pairsAt(bits, offsets[0], offsets[1]), pairsAt(bits, offsets[4], offsets[5]));
        const __m256i topB = _mm256_setr_m128i(pairsAt(bits, offsets[2], offsets[3]), pairsAt(bits, offsets[6], offsets[7]));
        const quint32* below = bits + stride;
        const __m256i bottomA = _mm256_setr_m128i(pairsAt(below, offsets[0], offsets[1]), pairsAt(below, offsets[4], offsets[5]));
        const __m256i bottomB = _mm256_setr_m128i(pairsAt(below, offsets[2], offsets[3]), pairsAt(below, offsets[6], offsets[7]));
        // Weights per 32-bit lane: dy in both halves, and 256 - dx below dx.
        const __m256i dx = _mm256_and_si256(vx, fraction), dy = _mm256_and_si256(vy, fraction);
        const __m256i dyBoth = _mm256_or_si256(dy, _mm256_slli_epi32(dy, 16));
        const __m256i dxPair = _mm256_or_si256(_mm256_sub_epi32(whole, dx), _mm256_slli_epi32(dx, 16));
        const __m256i p0 = blended(_mm256_unpacklo_epi8(topA, zero), _mm256_unpacklo_epi8(bottomA, zero), dyBoth, dxPair, pick0);
        const __m256i p1 = blended(_mm256_unpackhi_epi8(topA, zero), _mm256_unpackhi_epi8(bottomA, zero), dyBoth, dxPair, pick1);
        const __m256i p2 = blended(_mm256_unpacklo_epi8(topB, zero), _mm256_unpacklo_epi8(bottomB, zero), dyBoth, dxPair, pick2);
        const __m256i p3 = blended(_mm256_unpackhi_epi8(topB, zero), _mm256_unpackhi_epi8(bottomB, zero), dyBoth, dxPair, pick3);
        const __m256i pixels = _mm256_and_si256(
            _mm256_packus_epi16(_mm256_unpacklo_epi64(p0, p1), _mm256_unpacklo_epi64(p2, p3)), inside);
        const int n = std::min(8, to - i);
        if (n == 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (i - from)), pixels);
        } else {
            const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_epi32(reinterpret_cast<int*>(out + (i - from)), lanes, pixels);
        }
    }
}

}  // namespace

void sampleProjectedRowAvx2(const ProjectedSource& source, const ProjectedRowMap& m, double x0, int from, int to,
                            quint32* out) {
    if (m.aw == 0 && float(m.aw * x0 + m.bw) == 1.f) sampleRow<true>(source, m, x0, from, to, out);
    else sampleRow<false>(source, m, x0, from, to, out);
}

}  // namespace quorvalen::detail

#else

namespace quorvalen::detail {
void sampleProjectedRowAvx2(const ProjectedSource&, const ProjectedRowMap&, double, int, int, quint32*) {}
}  // namespace quorvalen::detail

#endif
