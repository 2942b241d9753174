/*
 * Computes power-of-two Fourier transforms of complex and real signals. A plan precomputes its
 * permutation and twiddles, picks a kernel table the processor supports, and leaves the arithmetic
 * to it. The vector functions at the end fetch a plan by size from a locked cache and return their
 * result in a new vector. Complex transforms work in buffers owned by the calling thread, while
 * real forward transforms use the caller's scratch, so shared plans stay unmodified.
 */
#include "utils/fft.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "utils/fft_kernels.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quorvalen {

// The kernels see Complex arrays as plain (re, im) doubles through reinterpret_cast, which padding
// would break.
static_assert(sizeof(Complex) == 2 * sizeof(double), "Complex must be two packed doubles");

const FftKernels& baselineFftKernels() {
    static constexpr FftKernels kernels = fftk::kernelsOfWidth<2>();
    return kernels;
}

namespace {
// Each plan type has its own cache. Plans are held by pointer and not removed, so a returned
// reference stays valid after the lock is released. If a constructor throws, the slot stays null
// and the next call tries again.
template <typename Plan>
const Plan& sharedPlan(int size) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Plan>> plans;
    std::lock_guard lock(mutex);
    auto& slot = plans[size];
    if (!slot) slot = std::make_unique<Plan>(size);
    return *slot;
}

bool processorHasAvx2Fma() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool processorHasAvx512() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return processorHasAvx2Fma() && __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}


void appendTwiddle(std::vector<double>& re, std::vector<double>& im, double angle) {
    re.push_back(std::cos(angle));
    im.push_back(std::sin(angle));
}

// Large work arrays in whole huge pages where the system gives them on request, so their physical
// layout (and so the second-level cache sets they use) is the same from run to run; small ones in
// cache lines.
struct SplitBuffers {
    static constexpr std::size_t kPage = std::size_t{2} << 20, kLine = 64;
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    std::unique_ptr<double[], Free> storage;
    std::size_t capacity = 0;
    // Replaces the storage without copying old values. aligned_alloc gets a byte count rounded up
    // to a multiple of the alignment: for n = 16384 the request is 32792 doubles or 262336 bytes,
    // just past the 262144 limit, so it becomes one 2 MiB page.
    void resize(std::size_t count) {
        const bool huge = count * sizeof(double) >= kPage / 8;
        const std::size_t unit = huge ? kPage : kLine;
        const std::size_t bytes = (count * sizeof(double) + unit - 1) / unit * unit;
        storage.reset(static_cast<double*>(std::aligned_alloc(unit, bytes)));
        if (!storage) throw std::bad_alloc();
#ifdef __linux__
        if (huge) madvise(storage.get(), bytes, MADV_HUGEPAGE);
#endif
        capacity = bytes / sizeof(double);
    }
};

// Values between the per-thread real and imaginary arrays beyond n: with n a power of two, re[k] and im[k]
// would otherwise share a first-level cache set and evict each other in the large stages.
constexpr int kSplitGap = 24;

// Per-thread work arrays of the in-place complex transform, since plans are shared.
double* splitBuffers(int n) {
    // Grows but does not shrink; a later, larger request on the same thread invalidates earlier
    // pointers.
    thread_local SplitBuffers buffers;
    const std::size_t size = 2 * static_cast<std::size_t>(n) + kSplitGap;
    if (buffers.capacity < size) buffers.resize(size);
    return buffers.storage.get();
}
}  // namespace

const FftKernels& fftKernelsFor(FftPath path) {
    if (!FftPlan::supports(path)) return baselineFftKernels();
    switch (path) {
    case FftPath::avx2Fma: return *avx2FftKernels();
    case FftPath::avx512: return *avx512FftKernels();
    case FftPath::baseline: break;
    }
    return baselineFftKernels();
}

bool FftPlan::supports(FftPath path) {
    static const bool avx2 = processorHasAvx2Fma() && avx2FftKernels() != nullptr;
    // Requires AVX2 as well, since this table takes its non-transform kernels from the AVX2 one.
    static const bool avx512 = avx2 && processorHasAvx512() && avx512FftKernels() != nullptr;
    switch (path) {
    case FftPath::baseline: return true;
    case FftPath::avx2Fma: return avx2;
    case FftPath::avx512: return avx512;
    }
    return false;
}

namespace {
std::atomic<FftPath> widestPath{FftPath::avx512};
}

FftPath FftPlan::bestPath() {
    const FftPath limit = widestPath.load(std::memory_order_relaxed);
    if (limit == FftPath::avx512 && supports(FftPath::avx512)) return FftPath::avx512;
    return limit != FftPath::baseline && supports(FftPath::avx2Fma) ? FftPath::avx2Fma : FftPath::baseline;
}

// Affects plans made afterwards; a cached plan keeps its path, as the cache is keyed by size
// alone.
void FftPlan::limitPath(FftPath widest) { widestPath.store(widest, std::memory_order_relaxed); }

// An unsupported path falls back to the baseline. kernels_ is initialised from path_, so path_
// must stay declared before it.
FftPlan::FftPlan(int size, FftPath path)
    : size_(size), path_(supports(path) ? path : FftPath::baseline), kernels_(&fftKernelsFor(path_)), reversed_(size) {
    if (!isPowerOfTwo(size)) throw std::invalid_argument("FFT length must be a power of two.");
    const int bits = std::countr_zero(static_cast<unsigned>(size));
    for (int i = 0; i < size; ++i) {
        std::uint32_t r = 0;
        // Moves bit b to bits - 1 - b: for size 8, index 3 (011) becomes 6 (110).
        for (int b = 0; b < bits; ++b) r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
        reversed_[i] = r;
    }
    // Radix-4 stages of span 4h after a first stage of span 4 (even powers) or 8 (odd ones): the twiddles
    // of inputs 1, 2, 3 are w^2k, w^k, w^3k with w = e^(-j 2 pi / 4h), k < h.
    twiddleRe_.assign(kTwiddleLeadRe, 0.0);
    twiddleIm_.assign(kTwiddleLeadIm, 0.0);
    // Each stage appends 3h values, so the stage of span 4h starts at h - h0, h0 being the first
    // h, which is where the kernels look. For size 64, h = 4 fills 0 to 11 and h = 16 starts at
    // 12.
    for (int h = bits % 2 ? 8 : 4; 4 * h <= size; h *= 4)
        for (int p : {2, 1, 3})
            for (int k = 0; k < h; ++k) appendTwiddle(twiddleRe_, twiddleIm_, -2.0 * std::numbers::pi * p * k / (4 * h));
}

const FftPlan& FftPlan::forSize(int size) { return sharedPlan<FftPlan>(size); }

void FftPlan::transform(Complex* data, bool inverse, double scale) const {
    double* re = splitBuffers(size_);
    double* im = re + size_ + kSplitGap;
    double* values = reinterpret_cast<double*>(data);
    // Input and output may be the same array, because the opening stages gather all of it into re
    // and im before the last stage writes.
    kernels_->complexTransform(values, reversed_.data(), size_, stageTwiddlesRe(), stageTwiddlesIm(), inverse, scale, re,
                               im, values);
}

void FftPlan::forward(Complex* data) const { transform(data, false, 1.0); }

void FftPlan::inverseUnscaled(Complex* data) const { transform(data, true, 1.0); }

void FftPlan::inverse(Complex* data) const { transform(data, true, 1.0 / size_); }

// A length that isn't a power of two gives half_ the valid length 1, so that the body's check
// reports the error.
RealFftPlan::RealFftPlan(int size, FftPath path) : size_(size), half_(FftPlan::isPowerOfTwo(size) ? size / 2 : 1, path) {
    if (!FftPlan::isPowerOfTwo(size) || size < 4) throw std::invalid_argument("Real FFT length must be a power of two of at least 4.");
    for (int k = 0; k <= size / 2; ++k) appendTwiddle(twiddleRe_, twiddleIm_, -2.0 * std::numbers::pi * k / size);
    for (double v : twiddleRe_) halfTwiddleRe_.push_back(v * 0.5);
    for (double v : twiddleIm_) halfTwiddleIm_.push_back(v * 0.5);
}

const RealFftPlan& RealFftPlan::forSize(int size) { return sharedPlan<RealFftPlan>(size); }

// z[t] = x[2t] + j x[2t+1] is x read as interleaved pairs.
void RealFftPlan::forward(const double* x, Complex* bins, Complex* scratch) const {
    const int m = size_ / 2;
    double* re = reinterpret_cast<double*>(scratch);
    double* im = re + m;
    const FftKernels& k = *half_.kernels_;
    k.realTransform(x, half_.reversed_.data(), m, half_.stageTwiddlesRe(), half_.stageTwiddlesIm(), halfTwiddleRe_.data(),
                    halfTwiddleIm_.data(), re, im, reinterpret_cast<double*>(bins));
}

void RealFftPlan::forwardWindowed(const double* ring, int start, const double* window, Complex* bins,
                                  double* scratch) const {
    const int m = size_ / 2;
    const FftKernels& k = *half_.kernels_;
    // The mask wraps start into the ring: for size 8, 10 becomes 2 and -1 becomes 7.
    k.windowedTransform(ring, static_cast<std::uint32_t>(start & (size_ - 1)), window, half_.reversed_.data(), m,
                        half_.stageTwiddlesRe(), half_.stageTwiddlesIm(), halfTwiddleRe_.data(), halfTwiddleIm_.data(), scratch,
                        scratch + m, reinterpret_cast<double*>(bins));
}

void RealFftPlan::inverse(const Complex* bins, double* x) const {
    const int m = size_ / 2;
    // Z[k] = E[k] + j O[k] with E = (X[k] + conj X[m-k]) / 2 and O = (X[k] - conj X[m-k]) / 2 * W^-k;
    // the half-length inverse of Z holds the even samples in its real part, the odd ones in its imaginary part.
    std::vector<Complex> z(static_cast<std::size_t>(m));
    // Needs bin m as well, the mirror of bin 0. For samples 0, 1, 0, 0 the bins are 1, -j, -1;
    // both z values become j, and their inverse j, 0 unpacks to 0, 1, 0, 0.
    for (int k = 0; k < m; ++k) {
        const Complex a = bins[k];
        const Complex c = bins[m - k].conjugate();
        const Complex e{(a.re + c.re) * 0.5, (a.im + c.im) * 0.5};
        const Complex o = Complex{(a.re - c.re) * 0.5, (a.im - c.im) * 0.5} * Complex{twiddleRe_[k], -twiddleIm_[k]};
        z[k] = {e.re - o.im, e.im + o.re};
    }
    half_.inverse(z.data());
    for (int t = 0; t < m; ++t) {
        x[2 * t] = z[t].re;
        x[2 * t + 1] = z[t].im;
    }
}

std::vector<Complex> performFFTComplex(const std::vector<Complex>& values) {
    std::vector<Complex> out = values;
    // Lengths 0 and 1 are their own transform; a longer one must be a power of two or the plan
    // throws.
    if (out.size() < 2) return out;
    FftPlan::forSize(static_cast<int>(out.size())).forward(out.data());
    return out;
}

std::vector<Complex> performFFT(const std::vector<double>& samples) {
    const int n = static_cast<int>(samples.size());
    // Too short for the real plan: 2 samples use the complex one, and 3 make it throw.
    if (n < 4) {
        std::vector<Complex> c(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) c[i] = {samples[i], 0.0};
        return performFFTComplex(c);
    }
    std::vector<Complex> out(n);
    std::vector<Complex> scratch(n / 2);
    RealFftPlan::forSize(n).forward(samples.data(), out.data(), scratch.data());
    // Real input makes the upper half a conjugate mirror: for n = 8, bins 1 to 3 fill 7 to 5,
    // while 0 and 4 have no partner.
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
