#include "utils/fft.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quorvalen {

namespace {
template <typename Plan>
const Plan& sharedPlan(int size) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Plan>> plans;
    std::lock_guard lock(mutex);
    auto& slot = plans[size];
    if (!slot) slot = std::make_unique<Plan>(size);
    return *slot;
}
}  // namespace

FftPlan::FftPlan(int size) : size_(size) {
    if (!isPowerOfTwo(size)) throw std::invalid_argument("FFT length must be a power of two.");
    for (std::uint32_t i = 1, r = 0; i < static_cast<std::uint32_t>(size); ++i) {
        std::uint32_t bit = static_cast<std::uint32_t>(size) >> 1;
        while (r & bit) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
        if (i < r) {
            swaps_.push_back(i);
            swaps_.push_back(r);
        }
    }
    twiddles_.reserve(size > 1 ? size - 1 : 0);
    for (int m = 2; m <= size; m <<= 1)
        for (int k = 0; k < m / 2; ++k) {
            const double a = -2.0 * std::numbers::pi * k / m;
            twiddles_.push_back({std::cos(a), std::sin(a)});
        }
}

const FftPlan& FftPlan::forSize(int size) { return sharedPlan<FftPlan>(size); }

template <bool Inverse>
void FftPlan::transform(Complex* data) const {
    for (std::size_t s = 0; s < swaps_.size(); s += 2) std::swap(data[swaps_[s]], data[swaps_[s + 1]]);
    const int n = size_;
    if (n >= 2) {
        for (int s = 0; s < n; s += 2) {
            const Complex a = data[s], b = data[s + 1];
            data[s] = a + b;
            data[s + 1] = a - b;
        }
    }
    for (int m = 4; m <= n; m <<= 1) {
        const int half = m / 2;
        const Complex* w = twiddles_.data() + (half - 1);
        for (int s = 0; s < n; s += m) {
            Complex* lo = data + s;
            Complex* hi = lo + half;
            for (int k = 0; k < half; ++k) {
                const double wr = w[k].re;
                const double wi = Inverse ? -w[k].im : w[k].im;
                const double tr = wr * hi[k].re - wi * hi[k].im;
                const double ti = wr * hi[k].im + wi * hi[k].re;
                hi[k].re = lo[k].re - tr;
                hi[k].im = lo[k].im - ti;
                lo[k].re += tr;
                lo[k].im += ti;
            }
        }
    }
}

void FftPlan::forward(Complex* data) const { transform<false>(data); }

void FftPlan::inverseUnscaled(Complex* data) const { transform<true>(data); }

void FftPlan::inverse(Complex* data) const {
    transform<true>(data);
    const double k = 1.0 / size_;
    for (int i = 0; i < size_; ++i) data[i] = data[i].scale(k);
}

RealFftPlan::RealFftPlan(int size) : size_(size) {
    if (!FftPlan::isPowerOfTwo(size) || size < 4) throw std::invalid_argument("Real FFT length must be a power of two of at least 4.");
    half_ = &FftPlan::forSize(size / 2);
    twiddles_.reserve(size / 2 + 1);
    for (int k = 0; k <= size / 2; ++k) {
        const double a = -2.0 * std::numbers::pi * k / size;
        twiddles_.push_back({std::cos(a), std::sin(a)});
    }
}

const RealFftPlan& RealFftPlan::forSize(int size) { return sharedPlan<RealFftPlan>(size); }

void RealFftPlan::forward(const double* x, Complex* bins, Complex* scratch) const {
    const int m = size_ / 2;
    for (int k = 0; k < m; ++k) scratch[k] = {x[2 * k], x[2 * k + 1]};
    half_->forward(scratch);
    // Even part E = (Z[k] + conj Z[m-k]) / 2, odd part O = (Z[k] - conj Z[m-k]) / 2j; X = E + W^k O.
    bins[0] = {scratch[0].re + scratch[0].im, 0.0};
    bins[m] = {scratch[0].re - scratch[0].im, 0.0};
    for (int k = 1; k < m; ++k) {
        const Complex z = scratch[k];
        const Complex c = scratch[m - k].conjugate();
        const Complex e{(z.re + c.re) * 0.5, (z.im + c.im) * 0.5};
        const Complex o{(z.im - c.im) * 0.5, -(z.re - c.re) * 0.5};
        bins[k] = e + twiddles_[k] * o;
    }
}

std::vector<Complex> performFFTComplex(const std::vector<Complex>& values) {
    std::vector<Complex> out = values;
    if (out.size() < 2) return out;
    FftPlan::forSize(static_cast<int>(out.size())).forward(out.data());
    return out;
}

std::vector<Complex> performFFT(const std::vector<double>& samples) {
    const int n = static_cast<int>(samples.size());
    if (n < 4) {
        std::vector<Complex> c(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) c[i] = {samples[i], 0.0};
        return performFFTComplex(c);
    }
    std::vector<Complex> out(n);
    std::vector<Complex> scratch(n / 2);
    RealFftPlan::forSize(n).forward(samples.data(), out.data(), scratch.data());
    for (int k = 1; k < n / 2; ++k) out[n - k] = out[k].conjugate();
    return out;
}

std::vector<Complex> inverseFft(const std::vector<Complex>& values) {
    std::vector<Complex> out = values;
    if (out.empty()) return out;
    FftPlan::forSize(static_cast<int>(out.size())).inverse(out.data());
    return out;
}

}  // namespace quorvalen
