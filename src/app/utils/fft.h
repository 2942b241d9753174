#pragma once

#include <cstdint>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

// Iterative radix-4 transform (one radix-2 stage for odd powers) of one power-of-two length on split
// real and imaginary arrays, with its bit-reversal permutation and per-stage twiddles computed once. Plans are immutable and shared between threads.
class FftPlan {
public:
    explicit FftPlan(int size);

    // The shared plan of a power-of-two size (created at first use).
    static const FftPlan& forSize(int size);
    static bool isPowerOfTwo(long long n) { return n >= 1 && (n & (n - 1)) == 0; }

    int size() const { return size_; }
    // X[k] = sum x[t] e^(-j 2 pi k t / N), in place, without scaling.
    void forward(Complex* data) const;
    // Inverse transform in place, scaled by 1 / N.
    void inverse(Complex* data) const;
    // Inverse without the 1 / N factor.
    void inverseUnscaled(Complex* data) const;

private:
    friend class RealFftPlan;
    template <bool Inverse>
    void transform(Complex* data) const;
    // The transform into split arrays; load(i) gives the input at bit-reversed position i.
    template <bool Inverse, typename Load>
    void run(Load load, double* re, double* im) const;

    int size_;
    std::vector<std::uint32_t> reversed_;        // bit-reversed index of each position
    std::vector<double> twiddleRe_, twiddleIm_;  // per radix-4 stage of span 4h: w^2k, w^k, w^3k for k < h
};

// Transform of real samples through a complex transform of half the length.
class RealFftPlan {
public:
    explicit RealFftPlan(int size);
    static const RealFftPlan& forSize(int size);

    int size() const { return size_; }
    // Bins 0 .. N/2 (N/2 + 1 values) of the N real samples x. scratch (N/2 values) is unused: the plan
    // works in per-thread buffers.
    void forward(const double* x, Complex* bins, Complex* scratch) const;
    // Bins 0 .. N/2 - 1 of the samples of a ring of N (oldest at start) times window.
    void forwardWindowed(const double* ring, int start, const double* window, Complex* bins) const;
    // The N real samples of a Hermitian spectrum given by its bins 0 .. N/2, scaled by 1 / N.
    void inverse(const Complex* bins, double* x) const;

private:
    template <typename Sample>
    void transform(Sample sample, Complex* bins, bool nyquist) const;

    int size_;
    const FftPlan* half_ = nullptr;
    std::vector<Complex> twiddles_;  // e^(-j 2 pi k / N), k = 0 .. N/2
};

// Full-length forward transform of real samples (a power-of-two count; fewer than 2 pass through).
std::vector<Complex> performFFT(const std::vector<double>& samples);
std::vector<Complex> performFFTComplex(const std::vector<Complex>& values);
std::vector<Complex> inverseFft(const std::vector<Complex>& values);

}  // namespace quorvalen
