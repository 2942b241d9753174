#include "utils/fft.h"

#include <bit>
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

FftPlan::FftPlan(int size) : size_(size), reversed_(size) {
    if (!isPowerOfTwo(size)) throw std::invalid_argument("FFT length must be a power of two.");
    const int bits = std::countr_zero(static_cast<unsigned>(size));
    for (int i = 0; i < size; ++i) {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b) r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
        reversed_[i] = r;
    }
    // Radix-4 stages of span 4h from h = 4 (even powers) or h = 2 (odd powers): per stage the
    // twiddles of inputs 1, 2, 3 are w^2k, w^k, w^3k with w = e^(-j 2 pi / 4h), k < h.
    for (int h = bits % 2 ? 2 : 4; 4 * h <= size; h *= 4)
        for (int p : {2, 1, 3})
            for (int k = 0; k < h; ++k) {
                const double a = -2.0 * std::numbers::pi * p * k / (4 * h);
                twiddleRe_.push_back(std::cos(a));
                twiddleIm_.push_back(std::sin(a));
            }
}

const FftPlan& FftPlan::forSize(int size) { return sharedPlan<FftPlan>(size); }

namespace {
// One radix-4 group: two decimation-in-time radix-2 stages merged, inputs at spacing h.
template <bool Inverse>
void radix4Group(double* __restrict r0, double* __restrict r1, double* __restrict r2, double* __restrict r3,
                 double* __restrict i0, double* __restrict i1, double* __restrict i2, double* __restrict i3,
                 const double* wr, const double* wi, int h) {
    const double s = Inverse ? -1.0 : 1.0;
    for (int k = 0; k < h; ++k) {
        const double w1r = wr[k], w1i = s * wi[k];
        const double w2r = wr[h + k], w2i = s * wi[h + k];
        const double w3r = wr[2 * h + k], w3i = s * wi[2 * h + k];
        const double a1r = r1[k] * w1r - i1[k] * w1i, a1i = r1[k] * w1i + i1[k] * w1r;
        const double a2r = r2[k] * w2r - i2[k] * w2i, a2i = r2[k] * w2i + i2[k] * w2r;
        const double a3r = r3[k] * w3r - i3[k] * w3i, a3i = r3[k] * w3i + i3[k] * w3r;
        const double b0r = r0[k] + a1r, b0i = i0[k] + a1i, b1r = r0[k] - a1r, b1i = i0[k] - a1i;
        const double c0r = a2r + a3r, c0i = a2i + a3i, c1r = a2r - a3r, c1i = a2i - a3i;
        // c1 rotated by -j (forward) or +j (inverse).
        const double rr = s * c1i, ri = -s * c1r;
        r0[k] = b0r + c0r;
        i0[k] = b0i + c0i;
        r2[k] = b0r - c0r;
        i2[k] = b0i - c0i;
        r1[k] = b1r + rr;
        i1[k] = b1i + ri;
        r3[k] = b1r - rr;
        i3[k] = b1i - ri;
    }
}

struct SplitBuffers {
    std::vector<double> re, im;
};

// Per-thread work arrays, since plans are shared.
SplitBuffers& splitBuffers(int n) {
    thread_local SplitBuffers buffers;
    if (buffers.re.size() < static_cast<std::size_t>(n)) {
        buffers.re.resize(n);
        buffers.im.resize(n);
    }
    return buffers;
}
}  // namespace

// The first stage has unit twiddles; it runs while the bit-reversed input is loaded.
template <bool Inverse, typename Load>
void FftPlan::run(Load load, double* re, double* im) const {
    const int n = size_;
    const double s = Inverse ? -1.0 : 1.0;
    int h = 2;
    if (n % 4 == 0 && std::countr_zero(static_cast<unsigned>(n)) % 2 == 0) {
        for (int g = 0; g < n; g += 4) {
            const Complex a0 = load(g), a1 = load(g + 1), a2 = load(g + 2), a3 = load(g + 3);
            const double b0r = a0.re + a1.re, b0i = a0.im + a1.im;
            const double b1r = a0.re - a1.re, b1i = a0.im - a1.im;
            const double c0r = a2.re + a3.re, c0i = a2.im + a3.im;
            const double c1r = a2.re - a3.re, c1i = a2.im - a3.im;
            const double rr = s * c1i, ri = -s * c1r;
            re[g] = b0r + c0r, im[g] = b0i + c0i;
            re[g + 2] = b0r - c0r, im[g + 2] = b0i - c0i;
            re[g + 1] = b1r + rr, im[g + 1] = b1i + ri;
            re[g + 3] = b1r - rr, im[g + 3] = b1i - ri;
        }
        h = 4;
    } else if (n >= 2) {
        for (int g = 0; g < n; g += 2) {
            const Complex a = load(g), b = load(g + 1);
            re[g] = a.re + b.re, im[g] = a.im + b.im;
            re[g + 1] = a.re - b.re, im[g + 1] = a.im - b.im;
        }
    } else if (n == 1) {
        const Complex a = load(0);
        re[0] = a.re, im[0] = a.im;
    }
    const double* wr = twiddleRe_.data();
    const double* wi = twiddleIm_.data();
    for (; 4 * h <= n; h *= 4) {
        for (int g = 0; g < n; g += 4 * h) {
            double* r = re + g;
            double* i = im + g;
            radix4Group<Inverse>(r, r + h, r + 2 * h, r + 3 * h, i, i + h, i + 2 * h, i + 3 * h, wr, wi, h);
        }
        wr += 3 * h;
        wi += 3 * h;
    }
}

template <bool Inverse>
void FftPlan::transform(Complex* data) const {
    SplitBuffers& b = splitBuffers(size_);
    run<Inverse>([&](int i) { return data[reversed_[i]]; }, b.re.data(), b.im.data());
    for (int i = 0; i < size_; ++i) data[i] = {b.re[i], b.im[i]};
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

template <typename Sample>
void RealFftPlan::transform(Sample sample, Complex* bins, bool nyquist) const {
    const int m = size_ / 2;
    SplitBuffers& b = splitBuffers(m);
    double* re = b.re.data();
    double* im = b.im.data();
    // z[t] = x[2t] + j x[2t+1], loaded in bit-reversed order.
    const std::uint32_t* rev = half_->reversed_.data();
    half_->run<false>([&](int i) { return Complex{sample(2 * rev[i]), sample(2 * rev[i] + 1)}; }, re, im);
    // Even part E = (Z[k] + conj Z[m-k]) / 2, odd part O = (Z[k] - conj Z[m-k]) / 2j; X = E + W^k O.
    bins[0] = {re[0] + im[0], 0.0};
    if (nyquist) bins[m] = {re[0] - im[0], 0.0};
    for (int k = 1; k < m; ++k) {
        const Complex z{re[k], im[k]};
        const Complex c{re[m - k], -im[m - k]};
        const Complex e{(z.re + c.re) * 0.5, (z.im + c.im) * 0.5};
        const Complex o{(z.im - c.im) * 0.5, -(z.re - c.re) * 0.5};
        bins[k] = e + twiddles_[k] * o;
    }
}

void RealFftPlan::forward(const double* x, Complex* bins, Complex* /*scratch*/) const {
    transform([x](std::uint32_t t) { return x[t]; }, bins, true);
}

void RealFftPlan::forwardWindowed(const double* ring, int start, const double* window, Complex* bins) const {
    const std::uint32_t mask = static_cast<std::uint32_t>(size_ - 1);
    const std::uint32_t from = static_cast<std::uint32_t>(start);
    transform([=](std::uint32_t t) { return ring[(from + t) & mask] * window[t]; }, bins, false);
}

void RealFftPlan::inverse(const Complex* bins, double* x) const {
    const int m = size_ / 2;
    // Z[k] = E[k] + j O[k] with E = (X[k] + conj X[m-k]) / 2 and O = (X[k] - conj X[m-k]) / 2 * W^-k;
    // the half-length inverse of Z holds the even samples in its real part, the odd ones in its imaginary part.
    std::vector<Complex> z(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        const Complex a = bins[k];
        const Complex c = bins[m - k].conjugate();
        const Complex e{(a.re + c.re) * 0.5, (a.im + c.im) * 0.5};
        const Complex o = Complex{(a.re - c.re) * 0.5, (a.im - c.im) * 0.5} * twiddles_[k].conjugate();
        z[k] = {e.re - o.im, e.im + o.re};
    }
    half_->inverse(z.data());
    for (int t = 0; t < m; ++t) {
        x[2 * t] = z[t].re;
        x[2 * t + 1] = z[t].im;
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
