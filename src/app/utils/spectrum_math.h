#pragma once

#include <vector>

#include "utils/complex.h"

namespace quorvalen {

class RealFftPlan;

inline constexpr int kBandCount = 1200;

// Symmetric Hann window applied to a copy: the first and last samples become 0.
std::vector<double> applyWindow(const std::vector<double>& samples);
// Hann window coefficients of length n, shared (computed once per length).
const std::vector<double>& hannWindow(int n);

// Windowed transform of the first fftSize samples (all when fewer); the first length / 2 bins.
std::vector<Complex> computeComplexSpectrum(const std::vector<double>& samples, int fftSize);
std::vector<double> computeMagnitude(const std::vector<Complex>& spectrum);
double interpolateDoubleAtBin(const std::vector<double>& values, double bin);
// A fractional bin of n > 0 values, clamped to 0 .. n - 1: v[i] + (v[j] - v[i]) t interpolates there.
struct BinPosition {
    int i = 0, j = 0;
    double t = 0.0;
    static BinPosition of(int n, double bin) {
        const double x = bin < 0.0 ? 0.0 : (bin > n - 1 ? n - 1 : bin);
        const int i = static_cast<int>(x);
        return {i, i + 1 < n ? i + 1 : n - 1, x - i};
    }
};
inline double interpolateDoubleAt(const double* v, BinPosition p) { return v[p.i] + (v[p.j] - v[p.i]) * p.t; }
inline double interpolateDoubleAtBin(const double* v, int n, double bin) {
    return n <= 0 ? 0.0 : interpolateDoubleAt(v, BinPosition::of(n, bin));
}

// The 1200 logarithmic band frequencies from 20 Hz to fTop.
std::vector<double> buildLogFrequencyBands(double fTop);
// count logarithmic band frequencies from fBottom to fTop (one band is fBottom).
std::vector<double> buildLogFrequencyBands(double fBottom, double fTop, int count);
// Top of the band grid for a capture rate: min(rate / 2 - 1, 20000).
double bandGridTop(int sampleRate);

std::vector<Complex> buildHermitianSpectrum(const std::vector<Complex>& half, int n);
std::vector<Complex> buildTransferFunctionHalfSpectrum(const std::vector<double>& power,
                                                       const std::vector<Complex>& cross);

// Windowed half spectrum of one N-point block, without allocating after construction.
class BlockSpectrum {
public:
    explicit BlockSpectrum(int fftSize);
    int fftSize() const { return n_; }
    // Writes the N / 2 bins of N samples into out.
    void compute(const double* samples, Complex* out);
    // The same for a full ring of N samples whose oldest sample sits at start.
    void computeRing(const double* ring, int start, Complex* out);
    // out[k] = |bins[k]| for the N / 2 bins.
    void magnitudes(const Complex* bins, double* out) const;

private:
    int n_;
    const std::vector<double>* window_;
    const RealFftPlan* plan_;
    std::vector<double> scratch_;
};

// dB of a complex value: 20 log10 |z|, or -120 when |z| is 1e-12 or less.
double complexToDb(Complex z);
// 20 log10 x as a multiple of ln x (the natural logarithm is the cheaper one).
inline constexpr double kDbPerNaturalLog = 8.6858896380650365530225783783321;  // 20 / ln 10
// complexToDb of n values into out, the magnitudes taken side by side first; the logarithm through
// kDbPerNaturalLog, within a few units in the last place of the single-value form. Where powers is
// given it receives 10^(out[k] / 10) from the magnitudes themselves: |z|^2, or 1e-12 where out is -120.
void complexToDb(const Complex* z, int n, double* out, double* powers = nullptr);

}  // namespace quorvalen
