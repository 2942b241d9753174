/*
 * Turns sample blocks into windowed spectra and spectra into magnitudes, decibels, band grids and
 * transfer functions. Windows are computed once per length and shared between the one-off
 * functions and BlockSpectrum, which also holds a plan and a scratch buffer so that repeated
 * blocks need no new memory. The array versions hand their loops to the kernels of a chosen path.
 */
#include "utils/spectrum_math.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "utils/fft.h"
#include "utils/fft_kernels.h"

namespace quorvalen {

const std::vector<double>& hannWindow(int n) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<std::vector<double>>> windows;
    // Held while the window is filled, so no other thread can see a half-written one. Entries are
    // never removed, and the vector sits behind a pointer, so returned references stay valid as
    // the map grows.
    std::lock_guard lock(mutex);
    auto& slot = windows[n];
    if (!slot) {
        slot = std::make_unique<std::vector<double>>(std::max(n, 0));
        for (int i = 0; i < n; ++i)
            (*slot)[i] = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1)) : 0.5 - 0.5 * std::cos(0.0);
    }
    return *slot;
}

std::vector<double> applyWindow(const std::vector<double>& samples) {
    const auto& w = hannWindow(static_cast<int>(samples.size()));
    std::vector<double> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] * w[i];
    return out;
}

std::vector<Complex> computeComplexSpectrum(const std::vector<double>& samples, int fftSize) {
    // The shorter of the two lengths sets the window and the transform, so bin spacing follows n
    // rather than fftSize.
    const int n = std::min<int>(fftSize, static_cast<int>(samples.size()));
    if (n < 2) return {};
    std::vector<double> block(samples.begin(), samples.begin() + n);
    const auto spectrum = performFFT(applyWindow(block));
    return {spectrum.begin(), spectrum.begin() + n / 2};
}

std::vector<double> computeMagnitude(const std::vector<Complex>& spectrum) {
    std::vector<double> out(spectrum.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = spectrum[k].magnitude();
    return out;
}

double interpolateDoubleAtBin(const std::vector<double>& values, double bin) {
    return interpolateDoubleAtBin(values.data(), static_cast<int>(values.size()), bin);
}

std::vector<double> buildLogFrequencyBands(double fTop) { return buildLogFrequencyBands(20.0, fTop, kBandCount); }

// Equal steps in the logarithm give equal ratios: 4 bands from 20 to 20000 are 20, 200, 2000 and
// 20000. Both ends must be above 0.
std::vector<double> buildLogFrequencyBands(double fBottom, double fTop, int count) {
    std::vector<double> bands(std::max(count, 0));
    // Handled apart because the step below divides by count - 1.
    if (count == 1) bands[0] = fBottom;
    if (count < 2) return bands;
    const double lo = std::log(fBottom), hi = std::log(fTop);
    for (int i = 0; i < count; ++i) bands[i] = std::exp(lo + (static_cast<double>(i) / (count - 1)) * (hi - lo));
    return bands;
}

double bandGridTop(int sampleRate) { return std::min(sampleRate / 2.0 - 1.0, 20000.0); }

std::vector<Complex> buildHermitianSpectrum(const std::vector<Complex>& half, int n) {
    std::vector<Complex> full(std::max(n, 0));
    if (half.empty() || n <= 0) return full;
    full[0] = half[0];
    // For n = 8 with 4 bins, last is 3: bins 1 to 3 are copied and their conjugates go to 7, 6 and
    // 5, which makes the inverse real. Bins that half does not reach stay 0.
    const int last = std::min(static_cast<int>(half.size()) - 1, n / 2 - 1);
    for (int i = 1; i <= last; ++i) {
        full[i] = half[i];
        full[n - i] = half[i].conjugate();
    }
    if (n / 2 < n) full[n / 2] = Complex{};
    return full;
}

// Divides the cross spectrum by the power bin by bin. The test squares the power, so the limit of
// 1e-12 means a power of 1e-6; weaker bins become 0 instead of a blown-up quotient.
std::vector<Complex> buildTransferFunctionHalfSpectrum(const std::vector<double>& power,
                                                       const std::vector<Complex>& cross) {
    const std::size_t n = std::min(power.size(), cross.size());
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = power[k] * power[k] >= 1e-12 ? cross[k] / Complex{power[k], 0.0} : Complex{};
    return out;
}

// Window and plan are shared, not owned. The scratch buffer is rewritten by each transform, so one
// object must not compute on two threads at once.
BlockSpectrum::BlockSpectrum(int fftSize)
    : n_(fftSize),
      window_(&hannWindow(fftSize)),
      plan_(&RealFftPlan::forSize(fftSize)),
      scratch_(fftSize) {}

void BlockSpectrum::compute(const double* samples, Complex* out) { computeRing(samples, 0, out); }

void BlockSpectrum::computeRing(const double* ring, int start, Complex* out) {
    plan_->forwardWindowed(ring, start, window_->data(), out, scratch_.data());
}

void BlockSpectrum::magnitudes(const Complex* bins, double* out) const {
    // Reads the bins as a flat run of doubles, which relies on Complex being just re followed by
    // im.
    fftKernelsFor(plan_->path()).magnitudes(reinterpret_cast<const double*>(bins), n_ / 2, out);
}

double complexToDb(Complex z) {
    const double m = z.magnitude();
    return m > 1e-12 ? 20.0 * std::log10(m) : -120.0;
}

void complexToDb(const Complex* z, int n, double* out, double* powers) {
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    // Magnitudes of 1e-12 or less become 0, whose logarithm -inf marks them.
    k.flooredMagnitudes(reinterpret_cast<const double*>(z), n, out, powers);
    k.logarithms(out, n, out);
    // Completes the chain held in out: magnitude, natural logarithm, decibels. A magnitude of 10
    // goes 10, 2.303, 20, while -inf becomes -120.
    k.scaledAboveMinusInfinity(out, kDbPerNaturalLog, -120.0, n, out);
}

}  // namespace quorvalen
