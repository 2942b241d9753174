// The transforms built for AVX-512 (eight lanes); the plans pick them only on processors that have it.
#include "utils/fft_kernels.h"

namespace quorvalen {

#if defined(__AVX512F__) && defined(__FMA__)
const FftKernels* avx512FftKernels() {
    // The lane sums, the half-rate filter, the magnitudes and the averages eight lanes wide too (each
    // lane's operations are those of the AVX2 kernels); the elementary functions are the library's
    // eight-lane ones where the build links it, otherwise the AVX2 kernels'.
    static const FftKernels kernels = [] {
        const FftKernels* narrow = avx2FftKernels();
        if (!narrow) return FftKernels{};
        FftKernels k = *narrow;
        k.complexTransform = &fftk::complexTransform<8>;
        k.realTransform = &fftk::realTransform<8>;
        k.windowedTransform = &fftk::windowedTransform<8>;
        k.halfRateFilter = &fftk::halfRateFilter<8>;
        k.magnitudes = &fftk::magnitudes<8>;
        k.crossAverages = &fftk::crossAverages<8>;
        k.laneSums = &fftk::laneSums<8>;
        if constexpr (fftk::VectorMath<8>::available) {
            k.angles = &fftk::angles<8>;
            k.sinCos = &fftk::sinCos<8>;
            k.logarithms = &fftk::logarithms<8>;
            k.powers = &fftk::powers<8>;
        }
        return k;
    }();
    return kernels.complexTransform ? &kernels : nullptr;
}
#else
const FftKernels* avx512FftKernels() { return nullptr; }
#endif

}  // namespace quorvalen
