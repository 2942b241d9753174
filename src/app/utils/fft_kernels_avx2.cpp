// The FFT kernels built for AVX2 with FMA; the plans pick them only on processors that have both.
#include "utils/fft_kernels.h"

namespace quorvalen {

#if defined(__AVX2__) && defined(__FMA__)
const FftKernels* avx2FftKernels() {
    static constexpr FftKernels kernels = fftk::kernelsOfWidth<4>();
    return &kernels;
}
#else
const FftKernels* avx2FftKernels() { return nullptr; }
#endif

}  // namespace quorvalen
