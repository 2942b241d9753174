// Compiled with AVX-512 enabled; called only where the processor has it.
#include "widgets/line_chart_raster.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

namespace quorvalen::detail {

int blendLineChartRunAvx512(std::uint32_t* d, int n, std::uint32_t src, std::uint32_t inverse) {
    // The baseline's arithmetic on sixteen pixels at a time.
    const __m512i s = _mm512_set1_epi32(static_cast<int>(src));
    const __m512i a = _mm512_set1_epi16(static_cast<short>(inverse));
    const __m512i half = _mm512_set1_epi16(0x80);
    // (t + (t >> 8)) >> 8 of t = x * a + 128 is the high half of t * 257.
    const __m512i m257 = _mm512_set1_epi16(257);
    const __m512i zero = _mm512_setzero_si512();
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i px = _mm512_loadu_si512(d + k);
        const __m512i lo =
            _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(px, zero), a), half), m257);
        const __m512i hi =
            _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(px, zero), a), half), m257);
        _mm512_storeu_si512(d + k, _mm512_add_epi8(_mm512_packus_epi16(lo, hi), s));
    }
    return k;
}

}  // namespace quorvalen::detail

#endif
