#pragma once

#include <cstdint>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

// Instruction sets the transforms have code for; plans take the widest the processor supports.
enum class FftPath { baseline, avx2Fma, avx512 };

struct FftKernels;
// The vector loops of a path (internal; see fft_kernels.h).
const FftKernels& fftKernelsFor(FftPath path);


// Iterative radix-4 transform (a radix-8 first stage for odd powers) of one power-of-two length on
// split real and imaginary arrays, with its bit-reversal permutation and per-stage twiddles computed
// once. Plans are immutable and shared between threads.
class FftPlan {
public:
    explicit FftPlan(int size) : FftPlan(size, bestPath()) {}
    FftPlan(int size, FftPath path);

    // The shared plan of a power-of-two size (created at first use).
    static const FftPlan& forSize(int size);
    static bool isPowerOfTwo(long long n) { return n >= 1 && (n & (n - 1)) == 0; }
    static bool supports(FftPath path);
    // The widest supported path, no wider than the limit (measurements of a narrower path on a wider
    // processor set it before the first plan is made).
    static FftPath bestPath();
    static void limitPath(FftPath widest);

    int size() const { return size_; }
    FftPath path() const { return path_; }
    // X[k] = sum x[t] e^(-j 2 pi k t / N), in place, without scaling.
    void forward(Complex* data) const;
    // Inverse transform in place, scaled by 1 / N.
    void inverse(Complex* data) const;
    // Inverse without the 1 / N factor.
    void inverseUnscaled(Complex* data) const;

private:
    friend class RealFftPlan;
    void transform(Complex* data, bool inverse, double scale) const;

    int size_;
    FftPath path_;
    const FftKernels* kernels_;
    std::vector<std::uint32_t> reversed_;        // bit-reversed index of each position
    // Per radix-4 stage of span 4h: w^2k, w^k, w^3k for k < h, after kTwiddleLeadRe / kTwiddleLeadIm
    // unused values that keep the two tables off the cache sets of the work arrays.
    std::vector<double> twiddleRe_, twiddleIm_;
    static constexpr int kTwiddleLeadRe = 132, kTwiddleLeadIm = 260;
    const double* stageTwiddlesRe() const { return twiddleRe_.data() + kTwiddleLeadRe; }
    const double* stageTwiddlesIm() const { return twiddleIm_.data() + kTwiddleLeadIm; }
};

// Transform of real samples through a complex transform of half the length.
class RealFftPlan {
public:
    explicit RealFftPlan(int size) : RealFftPlan(size, FftPlan::bestPath()) {}
    RealFftPlan(int size, FftPath path);
    static const RealFftPlan& forSize(int size);

    int size() const { return size_; }
    FftPath path() const { return half_.path(); }
    // Bins 0 .. N/2 (N/2 + 1 values) of the N real samples x; scratch holds N/2 values.
    void forward(const double* x, Complex* bins, Complex* scratch) const;
    // Bins 0 .. N/2 - 1 of the samples of a ring of N (oldest at start) times window; scratch holds N
    // values. bins (which may not overlap ring or window) holds the windowed samples until the last stage.
    void forwardWindowed(const double* ring, int start, const double* window, Complex* bins, double* scratch) const;
    // The N real samples of a Hermitian spectrum given by its bins 0 .. N/2, scaled by 1 / N.
    void inverse(const Complex* bins, double* x) const;

private:
    int size_;
    FftPlan half_;
    std::vector<double> twiddleRe_, twiddleIm_;  // e^(-j 2 pi k / N), k = 0 .. N/2
    std::vector<double> halfTwiddleRe_, halfTwiddleIm_;  // the same halved, for the kernels' last stage
};

// Full-length forward transform of real samples (a power-of-two count; fewer than 2 pass through).
std::vector<Complex> performFFT(const std::vector<double>& samples);
std::vector<Complex> performFFTComplex(const std::vector<Complex>& values);
std::vector<Complex> inverseFft(const std::vector<Complex>& values);

}  // namespace quorvalen
