// Compiled with AVX2 enabled; called only where the processor has it.
#include "widgets/line_chart_raster.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace quorvalen::detail {

int blendLineChartRunAvx2(std::uint32_t* d, int n, std::uint32_t src, std::uint32_t inverse) {
    // The baseline's arithmetic on eight pixels at a time.
    const __m256i s = _mm256_set1_epi32(static_cast<int>(src));
    const __m256i a = _mm256_set1_epi16(static_cast<short>(inverse));
    const __m256i half = _mm256_set1_epi16(0x80);
    // (t + (t >> 8)) >> 8 of t = x * a + 128 is the high half of t * 257.
    const __m256i m257 = _mm256_set1_epi16(257);
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
        const __m256i lo =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), a), half), m257);
        const __m256i hi =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), a), half), m257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s));
    }
    return k;
}

void blendLineChartRowsAvx2(std::uint32_t* row, int stride, int rows, const std::uint32_t* values) {
    // byteMul of each pixel by its own value's inverse alpha: t = x * a, then (t + (t >> 8) + 128) >> 8.
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i zero = _mm256_setzero_si256();
    for (int r = 0; r < rows; ++r, row += stride, values += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
        const __m256i a = _mm256_sub_epi32(full, _mm256_srli_epi32(sp, 24));
        const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), _mm256_unpacklo_epi32(a2, a2));
        __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), _mm256_unpackhi_epi32(a2, a2));
        lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_add_epi8(_mm256_packus_epi16(lo, hi), sp));
    }
}

}  // namespace quorvalen::detail

#endif
