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
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), a), half);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), a), half);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s));
    }
    return k;
}

}  // namespace quorvalen::detail

#endif
