#pragma once

// Vector inner loops of the analysis (the FFT plans, the long-window half-rate filter, bin magnitudes
// and the spectrum averages), written once over a vector width and compiled once per instruction set
// (fft.cpp for the baseline, fft_kernels_avx2.cpp with AVX2 and FMA, fft_kernels_avx512.cpp with
// AVX-512). Everything here has internal
// linkage and uses no inline function of another header, so no code built for a wider instruction
// set can be shared with the rest of the program.

#include <cstdint>

#if defined(QUORVALEN_VECTOR_MATH) && defined(__AVX2__)
// The functions of glibc's vector math library (libmvec) on vectors of type T, their names starting
// with P: four lanes for AVX2 (_ZGVdN4), eight for AVX-512 (_ZGVeN8).
#define QUORVALEN_VECTOR_MATH_DECLARE(T, P) \
    extern "C" {                           \
    T P##vv_atan2(T y, T x);               \
    T P##v_log(T x);                       \
    T P##vv_pow(T x, T y);                 \
    T P##v_sin(T x);                       \
    T P##v_cos(T x);                       \
    }
typedef double quorvalen_vector4 __attribute__((vector_size(32)));
QUORVALEN_VECTOR_MATH_DECLARE(quorvalen_vector4, _ZGVdN4)
#if defined(__AVX512F__)
typedef double quorvalen_vector8 __attribute__((vector_size(64)));
QUORVALEN_VECTOR_MATH_DECLARE(quorvalen_vector8, _ZGVeN8)
#endif
#undef QUORVALEN_VECTOR_MATH_DECLARE
#endif

namespace quorvalen {

// One instruction set's kernels. Split arrays re and im hold n values; interleaved arrays hold
// (re, im) pairs. Twiddles: per radix-4 stage of span 4h the values w^2k, w^k, w^3k (k < h,
// w = e^(-j 2 pi / 4h)), from h = 4 for even powers of two and h = 8 for odd ones.
struct FftKernels {
    // Bit-reversed gather of n interleaved values, the first stage (radix-4, or radix-8 for odd powers)
    // and all later stages; the last stage writes interleaved pairs times scale to out (which may be
    // in). re, im: work space.
    void (*complexTransform)(const double* in, const std::uint32_t* reversed, int n, const double* wr,
                             const double* wi, bool inverse, double scale, double* re, double* im, double* out);
    // Bins 0 .. m of the 2m real samples x, transformed as m pairs; the last stage splits the pairs'
    // transform into bins (tr, ti = e^(-j pi k / m) / 2, k = 0 .. m). re, im: work space of m values each.
    void (*realTransform)(const double* x, const std::uint32_t* reversed, int m, const double* wr, const double* wi,
                          const double* tr, const double* ti, double* re, double* im, double* bins);
    // Bins 0 .. m - 1 of the 2m real samples ring[(start + t) % 2m] window[t], the same way; bins
    // (2m values) holds the windowed samples until the last stage.
    void (*windowedTransform)(const double* ring, std::uint32_t start, const double* window,
                              const std::uint32_t* reversed, int m, const double* wr, const double* wi,
                              const double* tr, const double* ti, double* re, double* im, double* bins);
    // y[o] = sum over j < 31 of taps[j] x[2o + j], for a signal split by parity into even (x[2i]) and
    // odd (x[2i + 1]).
    void (*halfRateFilter)(const double* even, const double* odd, const double* taps, int outputs, double* y);
    // out[k] = |z[k]| for n interleaved values (correctly rounded square roots, as std::sqrt).
    void (*magnitudes)(const double* z, int n, double* out);
    // Exponential averages over n bins of the interleaved spectra m and r, for a and (when bR is not null)
    // b: xR = f xR + (1 - f) |r|^2, xM likewise with |m|^2, xC (interleaved) with m conj(r); every
    // product rounded on its own, as in the scalar expressions.
    void (*crossAverages)(const double* m, const double* r, int n, double fa, double* aR, double* aM, double* aC,
                          double fb, double* bR, double* bM, double* bC);
    // sums[l] = sum over j < count of base[stride j + l] for the kLaneSums lanes l, each lane adding in
    // order of j (the fractional-octave band means).
    void (*laneSums)(const double* base, int stride, int count, double* sums);
    // out[k] = atan2(y[stride k], x[stride k]) for k < n.
    void (*angles)(const double* y, const double* x, int stride, int n, double* out);
    // s[k] = sin a[k], c[k] = cos a[k] (s may be a).
    void (*sinCos)(const double* a, int n, double* s, double* c);
    // out[k] = ln x[k] (out may be x).
    void (*logarithms)(const double* x, int n, double* out);
    // out[k] = base^x[k] (out may be x).
    void (*powers)(double base, const double* x, int n, double* out);

    // Per band k, the interpolated values v[lo[k]] + (v[hi[k]] - v[lo[k]]) t[k] of interleaved complex or real
    // arrays, then (every product rounded on its own, as in the scalar expressions of Complex):
    // out[k] = a / b where |b|^2 >= 1e-12, else 0 (a, b complex; out interleaved).
    void (*bandQuotients)(const double* a, const double* b, const int* lo, const int* hi, const double* t, int n,
                          double* out);
    // out[k] = c / (p, 0) where p^2 >= 1e-12, else 0 (c complex, p real; out interleaved).
    void (*bandRatios)(const double* c, const double* p, const int* lo, const int* hi, const double* t, int n,
                       double* out);
    // out[k] = |c|^2 / (p q) clamped to 0 .. 1 where p q > 1e-12 and the quotient is finite, else 0.
    void (*bandCoherences)(const double* c, const double* p, const double* q, const int* lo, const int* hi,
                           const double* t, int n, double* out);
    // out[k] = x[k] k / d (out may be x).
    void (*scaledQuotients)(const double* x, double k, double d, int n, double* out);
    // out[k] = x[k] / d[k] (out may be x).
    void (*quotients)(const double* x, const double* d, int n, double* out);
    // Per k, d = a[k] conj(b[k]) (a, b interleaved) as Complex multiplies; out[k] = d / |d| where |d| is above 0 and
    // finite, else 0 (out interleaved). Returns how many are not 0.
    int (*unitProducts)(const double* a, const double* b, int n, double* out);
    // c[k] = re / |z|, s[k] = im / |z| of the n interleaved values z where |z| is above 0 and finite, else both 0.
    // Returns how many are 0.
    int (*unitParts)(const double* z, int n, double* c, double* s);
    // out[k] = x[k] clamped to 0 .. 1 as std::clamp clamps (NaN stays; out may be x).
    void (*unitClamps)(const double* x, int n, double* out);
    // out[k] = |z[k]| (as magnitudes) where above 1e-12, else 0, for n interleaved values; where powers is not null,
    // powers[k] = out[k]^2, or 1e-12 where out[k] is 0.
    void (*flooredMagnitudes)(const double* z, int n, double* out, double* powers);
    // out[k] = f x[k] where x[k] is above -inf, else floor (out may be x).
    void (*scaledAboveMinusInfinity)(const double* x, double f, double floor, int n, double* out);
    // state[k] = a state[k] + (1 - a) x[k], clamped to 0 .. 1 when clamp is set; also into out where not null
    // (out may be x).
    void (*exponentialSteps)(double a, double* state, const double* x, int n, bool clamp, double* out);
};

inline constexpr int kLaneSums = 32;

const FftKernels& baselineFftKernels();
// Null when the build has no AVX2 and FMA code.
const FftKernels* avx2FftKernels();
// The transforms eight lanes wide, the other kernels those of avx2FftKernels; null when the build has no
// AVX-512 code.
const FftKernels* avx512FftKernels();

namespace {
namespace fftk {

#define QUORVALEN_FFT_INLINE inline __attribute__((always_inline))

template <int W>
struct Lanes;
template <>
struct Lanes<1> {
    typedef double V;
};
template <>
struct Lanes<2> {
    typedef double V __attribute__((vector_size(16)));
    typedef long long M __attribute__((vector_size(16)));
    static constexpr M reverse{1, 0}, low{0, 2}, high{1, 3};
};
template <>
struct Lanes<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
    static constexpr M reverse{3, 2, 1, 0}, low{0, 4, 1, 5}, high{2, 6, 3, 7};
};
template <>
struct Lanes<8> {
    typedef double V __attribute__((vector_size(64)));
    typedef long long M __attribute__((vector_size(64)));
    static constexpr M reverse{7, 6, 5, 4, 3, 2, 1, 0}, low{0, 8, 1, 9, 2, 10, 3, 11}, high{4, 12, 5, 13, 6, 14, 7, 15};
};

// Lane-wise square root (the instruction rounds as std::sqrt does).
template <int W>
inline typename Lanes<W>::V squareRoot(typename Lanes<W>::V v) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (W == 2) return __builtin_ia32_sqrtpd(v);
    else if constexpr (W == 4) return __builtin_ia32_sqrtpd256(v);
#if defined(__clang__)
    else return __builtin_ia32_sqrtpd512(v, 4);  // current rounding direction
#else
    else return __builtin_ia32_sqrtpd512_mask(v, v, -1, 4);  // current rounding direction
#endif
#else
    for (int i = 0; i < W; ++i) v[i] = __builtin_sqrt(v[i]);
    return v;
#endif
}

template <typename V>
inline V load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof(V));
    return v;
}
template <typename V>
inline void store(double* p, V v) {
    __builtin_memcpy(p, &v, sizeof(V));
}

template <int W>
inline typename Lanes<W>::V reversed(typename Lanes<W>::V v) {
#if defined(__clang__)
    if constexpr (W == 2) return __builtin_shufflevector(v, v, 1, 0);
    else if constexpr (W == 4) return __builtin_shufflevector(v, v, 3, 2, 1, 0);
    else return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
#else
    return __builtin_shuffle(v, Lanes<W>::reverse);
#endif
}

// Stores re and im lanes as interleaved pairs at p (2W doubles).
template <int W>
inline void storePairs(double* p, typename Lanes<W>::V re, typename Lanes<W>::V im) {
    using V = typename Lanes<W>::V;
#if defined(__clang__)
    V a, b;
    if constexpr (W == 2) {
        a = __builtin_shufflevector(re, im, 0, 2);
        b = __builtin_shufflevector(re, im, 1, 3);
    } else if constexpr (W == 8) {
        a = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
        b = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
    } else {
        a = __builtin_shufflevector(re, im, 0, 4, 1, 5);
        b = __builtin_shufflevector(re, im, 2, 6, 3, 7);
    }
#else
    const V a = __builtin_shuffle(re, im, Lanes<W>::low);
    const V b = __builtin_shuffle(re, im, Lanes<W>::high);
#endif
    store(p, a);
    store(p + W, b);
}

// The same with the lanes in reverse order: one shuffle per vector fewer than reversing them first.
template <int W>
inline void storeReversedPairs(double* p, typename Lanes<W>::V re, typename Lanes<W>::V im) {
    using V = typename Lanes<W>::V;
    if constexpr (W == 2) {
        store(p, V(__builtin_shufflevector(re, im, 1, 3)));
        store(p + 2, V(__builtin_shufflevector(re, im, 0, 2)));
    } else if constexpr (W == 8) {
        store(p, V(__builtin_shufflevector(re, im, 7, 15, 6, 14, 5, 13, 4, 12)));
        store(p + 8, V(__builtin_shufflevector(re, im, 3, 11, 2, 10, 1, 9, 0, 8)));
    } else {
        const V lo = __builtin_shufflevector(re, im, 0, 4, 2, 6), hi = __builtin_shufflevector(re, im, 1, 5, 3, 7);
        store(p, V(__builtin_shufflevector(hi, lo, 2, 3, 6, 7)));
        store(p + 4, V(__builtin_shufflevector(hi, lo, 0, 1, 4, 5)));
    }
}

// Four complex vectors (W lanes each) at spacing h.
template <int W>
struct Quad {
    typename Lanes<W>::V r0, i0, r1, i1, r2, i2, r3, i3;
    QUORVALEN_FFT_INLINE static Quad load(const double* r, const double* i, int h) {
        using V = typename Lanes<W>::V;
        return {fftk::load<V>(r), fftk::load<V>(i), fftk::load<V>(r + h), fftk::load<V>(i + h),
                fftk::load<V>(r + 2 * h), fftk::load<V>(i + 2 * h), fftk::load<V>(r + 3 * h), fftk::load<V>(i + 3 * h)};
    }
    QUORVALEN_FFT_INLINE void store(double* r, double* i, int h) const {
        fftk::store(r, r0), fftk::store(i, i0), fftk::store(r + h, r1), fftk::store(i + h, i1);
        fftk::store(r + 2 * h, r2), fftk::store(i + 2 * h, i2), fftk::store(r + 3 * h, r3), fftk::store(i + 3 * h, i3);
    }
};

// One radix-4 butterfly (two decimation-in-time radix-2 stages merged) on W lanes, with the twiddles
// of inputs 1, 2, 3 (conjugated for the inverse).
template <int W, bool Inverse>
QUORVALEN_FFT_INLINE Quad<W> radix4(const Quad<W>& x, typename Lanes<W>::V w1r, typename Lanes<W>::V w1i,
                                    typename Lanes<W>::V w2r, typename Lanes<W>::V w2i, typename Lanes<W>::V w3r,
                                    typename Lanes<W>::V w3i) {
    using V = typename Lanes<W>::V;
    constexpr double s = Inverse ? -1.0 : 1.0;
    const V a1r = x.r1 * w1r - x.i1 * w1i, a1i = x.r1 * w1i + x.i1 * w1r;
    const V a2r = x.r2 * w2r - x.i2 * w2i, a2i = x.r2 * w2i + x.i2 * w2r;
    const V a3r = x.r3 * w3r - x.i3 * w3i, a3i = x.r3 * w3i + x.i3 * w3r;
    const V b0r = x.r0 + a1r, b0i = x.i0 + a1i, b1r = x.r0 - a1r, b1i = x.i0 - a1i;
    const V c0r = a2r + a3r, c0i = a2i + a3i, c1r = a2r - a3r, c1i = a2i - a3i;
    // c1 rotated by -j (forward) or +j (inverse).
    const V rr = s * c1i, ri = -s * c1r;
    return {b0r + c0r, b0i + c0i, b1r + rr, b1i + ri, b0r - c0r, b0i - c0i, b1r - rr, b1i - ri};
}

// The same with the twiddles at wr + k, + h, + 2h.
template <int W, bool Inverse>
QUORVALEN_FFT_INLINE Quad<W> radix4(const Quad<W>& x, const double* wr, const double* wi, int k, int h) {
    using V = typename Lanes<W>::V;
    constexpr double s = Inverse ? -1.0 : 1.0;
    return radix4<W, Inverse>(x, load<V>(wr + k), s * load<V>(wi + k), load<V>(wr + h + k), s * load<V>(wi + h + k),
                              load<V>(wr + 2 * h + k), s * load<V>(wi + 2 * h + k));
}

// The radix-4 butterflies of every group of span 4h in [0, length), k outermost: each twiddle is loaded once for
// all the groups.
template <int W, bool Inverse>
QUORVALEN_FFT_INLINE void radix4Groups(double* r, double* i, int h, int length, const double* wr, const double* wi) {
    using V = typename Lanes<W>::V;
    constexpr double s = Inverse ? -1.0 : 1.0;
    for (int k = 0; k < h; k += W) {
        const V w1r = load<V>(wr + k), w1i = s * load<V>(wi + k), w2r = load<V>(wr + h + k), w2i = s * load<V>(wi + h + k);
        const V w3r = load<V>(wr + 2 * h + k), w3i = s * load<V>(wi + 2 * h + k);
        for (int g = k; g < length; g += 4 * h)
            radix4<W, Inverse>(Quad<W>::load(r + g, i + g, h), w1r, w1i, w2r, w2i, w3r, w3i).store(r + g, i + g, h);
    }
}

// Where a stage's results go: back into the split arrays, or as interleaved pairs (optionally
// times a scale) to a separate array.
enum class Sink { split, pairs, scaledPairs, realBins };

// Where the last stage of a real transform puts its bins (see splitLanes).
struct RealBins {
    const double* tr;
    const double* ti;
    bool nyquist;
    double* bins;
};

template <int W, Sink S>
QUORVALEN_FFT_INLINE void put(double* r, double* i, double* out, int at, typename Lanes<W>::V vr,
                              typename Lanes<W>::V vi, double scale) {
    if constexpr (S == Sink::split) {
        store(r + at, vr);
        store(i + at, vi);
    } else if constexpr (S == Sink::pairs) {
        storePairs<W>(out + 2 * at, vr, vi);
    } else {
        storePairs<W>(out + 2 * at, vr * scale, vi * scale);
    }
}

// Radix-4 butterflies of one group of span 4h.
template <int W, bool Inverse, Sink S = Sink::split>
QUORVALEN_FFT_INLINE void radix4Group(double* r, double* i, int h, const double* wr, const double* wi,
                                      double* out = nullptr, double scale = 1.0) {
    for (int k = 0; k < h; k += W) {
        const Quad<W> q = radix4<W, Inverse>(Quad<W>::load(r + k, i + k, h), wr, wi, k, h);
        put<W, S>(r, i, out, k, q.r0, q.i0, scale);
        put<W, S>(r, i, out, k + h, q.r1, q.i1, scale);
        put<W, S>(r, i, out, k + 2 * h, q.r2, q.i2, scale);
        put<W, S>(r, i, out, k + 3 * h, q.r3, q.i3, scale);
    }
}

// Even part E = (Z[k] + conj Z[m-k]) / 2, odd part O = (Z[k] - conj Z[m-k]) / 2j, X[k] = E + W^k O;
// with W^(m-k) = -conj W^k, bin m - k is conj E - conj(W^k O), from the same values.
// Bins a .. a + W - 1 from Z there (z) and Z at m - a .. m - a - W + 1 (c, lanes matching z); the
// mirror bins go to low .. low + W - 1, low = m - a - W + 1.
template <int W>
QUORVALEN_FFT_INLINE void splitLanes(const RealBins& t, int a, int low, typename Lanes<W>::V zr,
                                     typename Lanes<W>::V zi, typename Lanes<W>::V cr, typename Lanes<W>::V ci) {
    using V = typename Lanes<W>::V;
    const V er = (zr + cr) * 0.5, ei = (zi - ci) * 0.5;
    // 2 O, as the twiddles hold W^k / 2.
    const V orr = zi + ci, oi = cr - zr;
    const V wr = load<V>(t.tr + a), wi = load<V>(t.ti + a);
    const V p = wr * orr - wi * oi, q = wr * oi + wi * orr;
    storePairs<W>(t.bins + 2 * a, er + p, ei + q);
    storeReversedPairs<W>(t.bins + 2 * low, er - p, q - ei);
}

// The same for one bin a and its mirror b = m - a (written once when a == b).
QUORVALEN_FFT_INLINE void splitOne(const RealBins& t, int a, int b, double zr, double zi, double cr, double ci) {
    const double er = (zr + cr) * 0.5, ei = (zi - ci) * 0.5;
    const double orr = zi + ci, oi = cr - zr;
    const double p = t.tr[a] * orr - t.ti[a] * oi, q = t.tr[a] * oi + t.ti[a] * orr;
    t.bins[2 * a] = er + p, t.bins[2 * a + 1] = ei + q;
    if (b != a) t.bins[2 * b] = er - p, t.bins[2 * b + 1] = q - ei;
}

QUORVALEN_FFT_INLINE void splitZero(const RealBins& t, int m, double zr, double zi) {
    t.bins[0] = zr + zi, t.bins[1] = 0.0;
    if (t.nyquist) t.bins[2 * m] = zr - zi, t.bins[2 * m + 1] = 0.0;
}

// Bins 0 .. m - 1 (and m when nyquist) of 2m real samples from the transform Z of their pairs in
// re, im, for lengths the opening stages transform whole.
inline void realSplit(const double* re, const double* im, int m, const double* tr, const double* ti, bool nyquist,
               double* bins) {
    const RealBins t{tr, ti, nyquist, bins};
    splitZero(t, m, re[0], im[0]);
    for (int k = 1; k <= m / 2; ++k) splitOne(t, k, m - k, re[k], im[k], re[m - k], im[m - k]);
}

// Last radix-4 stage (one group of span m = 4h) straight into bins: the butterflies at k and h - k
// give each other's mirrors (Z[m - k - ph] is output 3 - p at h - k).
template <int W>
void radix4Split(const double* re, const double* im, int h, const double* wr, const double* wi, const RealBins& t) {
    const int m = 4 * h, half = h / 2;
    const Quad<1> z = radix4<1, false>(Quad<1>::load(re, im, h), wr, wi, 0, h);
    splitZero(t, m, z.r0, z.i0);
    splitOne(t, h, 3 * h, z.r1, z.i1, z.r3, z.i3);
    splitOne(t, 2 * h, 2 * h, z.r2, z.i2, z.r2, z.i2);
    int k = 1;
    for (; k + W - 1 < half; k += W) {
        const int j = h - k - (W - 1);
        const Quad<W> a = radix4<W, false>(Quad<W>::load(re + k, im + k, h), wr, wi, k, h);
        const Quad<W> b = radix4<W, false>(Quad<W>::load(re + j, im + j, h), wr, wi, j, h);
        splitLanes<W>(t, k, 3 * h + j, a.r0, a.i0, reversed<W>(b.r3), reversed<W>(b.i3));
        splitLanes<W>(t, k + h, 2 * h + j, a.r1, a.i1, reversed<W>(b.r2), reversed<W>(b.i2));
        splitLanes<W>(t, k + 2 * h, h + j, a.r2, a.i2, reversed<W>(b.r1), reversed<W>(b.i1));
        splitLanes<W>(t, k + 3 * h, j, a.r3, a.i3, reversed<W>(b.r0), reversed<W>(b.i0));
    }
    for (; k <= half; ++k) {
        const int j = h - k;
        const Quad<1> a = radix4<1, false>(Quad<1>::load(re + k, im + k, h), wr, wi, k, h);
        const Quad<1> b = radix4<1, false>(Quad<1>::load(re + j, im + j, h), wr, wi, j, h);
        splitOne(t, k, 3 * h + j, a.r0, a.i0, b.r3, b.i3);
        splitOne(t, k + h, 2 * h + j, a.r1, a.i1, b.r2, b.i2);
        if (j == k) continue;
        splitOne(t, k + 2 * h, h + j, a.r2, a.i2, b.r1, b.i1);
        splitOne(t, k + 3 * h, j, a.r3, a.i3, b.r0, b.i0);
    }
}


// Values per cache block: the early stages run block by block while it stays in the first-level cache.
constexpr int kCacheBlock = 1024;
// The same for the second-level cache.
constexpr int kCacheBlock2 = 16384;

template <int W>
void interleave(const double* re, const double* im, int n, double scale, double* out) {
    using V = typename Lanes<W>::V;
    int k = 0;
    if (scale == 1.0) {
        for (; k + W <= n; k += W) storePairs<W>(out + 2 * k, load<V>(re + k), load<V>(im + k));
    } else {
        for (; k + W <= n; k += W) storePairs<W>(out + 2 * k, load<V>(re + k) * scale, load<V>(im + k) * scale);
    }
    for (; k < n; ++k) {
        out[2 * k] = scale == 1.0 ? re[k] : re[k] * scale;
        out[2 * k + 1] = scale == 1.0 ? im[k] : im[k] * scale;
    }
}

// Radix-4 stages after the opening ones (which leave spans of firstH), the last one (span n) to the
// sink.
// Kept out of line: inlined into its callers, the butterflies' values ended up in memory.
template <int W, bool Inverse, Sink S>
__attribute__((noinline)) void laterStages(double* re, double* im, int n, const double* wr, const double* wi, double* out, double scale,
                 int firstH, const RealBins* real = nullptr) {
    if (firstH >= n) {
        if constexpr (S == Sink::realBins) realSplit(re, im, n, real->tr, real->ti, real->nyquist, real->bins);
        else if constexpr (S != Sink::split) interleave<W>(re, im, n, scale, out);
        return;
    }
    // The twiddles of the stage with h start at h - h0 (h0 = 4 for even powers of two, 8 for odd ones).
    const int h0 = (__builtin_ctz(static_cast<unsigned>(n)) & 1) != 0 ? 8 : 4;
    const int lastH = n / 4;
    const int block = n < kCacheBlock ? n : kCacheBlock;
    // Early stages inside each first-level block, the next ones inside each second-level block.
    int h = firstH;
    for (int b = 0; b < n; b += block)
        for (h = firstH; 4 * h <= block && h != lastH; h *= 4)
            radix4Groups<W, Inverse>(re + b, im + b, h, block, wr + h - h0, wi + h - h0);
    const int block2 = n < kCacheBlock2 ? n : kCacheBlock2, secondH = h;
    for (int b = 0; b < n; b += block2)
        for (h = secondH; 4 * h <= block2 && h != lastH; h *= 4)
            for (int g = b; g < b + block2; g += 4 * h)
                radix4Group<W, Inverse>(re + g, im + g, h, wr + h - h0, wi + h - h0);
    for (; h != lastH; h *= 4)
        for (int g = 0; g < n; g += 4 * h) radix4Group<W, Inverse>(re + g, im + g, h, wr + h - h0, wi + h - h0);
    if constexpr (S == Sink::realBins) radix4Split<W>(re, im, h, wr + h - h0, wi + h - h0, *real);
    else radix4Group<W, Inverse, S>(re, im, h, wr + h - h0, wi + h - h0, out, scale);
}

// The opening stages read their input in bit-reversed order. A group of G outputs starting at g reads
// the inputs rev(g) + rev(l), l < G, where rev(l) are multiples of n / G; taking the groups in the order
// g = rev(q), q = 0, 1, .. (a multiple of G for q < n / G), each of those G streams reads its inputs in
// order, so every cache line of the input is read once, however large the transform. The inputs are
// then q + rev(l): the table is read for l only.

// First stage (span 4, unit twiddles) of the input taken in bit-reversed order; pair(i, re, im) gives
// input value i.
template <bool Inverse, typename Pair>
QUORVALEN_FFT_INLINE void firstStage(Pair pair, const std::uint32_t* rev, int n, double* re, double* im) {
    constexpr double s = Inverse ? -1.0 : 1.0;
    if (n < 4) {
        double ar, ai, br = 0.0, bi = 0.0;
        pair(0, ar, ai);
        if (n == 2) pair(1, br, bi);
        re[0] = ar + br, im[0] = ai + bi;
        if (n == 2) re[1] = ar - br, im[1] = ai - bi;
        return;
    }
    // Groups in the order of their inputs (see inputOrder).
    for (int q = 0; q < n / 4; ++q) {
        const int g = static_cast<int>(rev[q]);
        double x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
        pair(q + rev[0], x0r, x0i);
        pair(q + rev[1], x1r, x1i);
        pair(q + rev[2], x2r, x2i);
        pair(q + rev[3], x3r, x3i);
        const double b0r = x0r + x1r, b0i = x0i + x1i;
        const double b1r = x0r - x1r, b1i = x0i - x1i;
        const double c0r = x2r + x3r, c0i = x2i + x3i;
        const double c1r = x2r - x3r, c1i = x2i - x3i;
        const double rr = s * c1i, ri = -s * c1r;
        re[g] = b0r + c0r, im[g] = b0i + c0i;
        re[g + 2] = b0r - c0r, im[g + 2] = b0i - c0i;
        re[g + 1] = b1r + rr, im[g + 1] = b1i + ri;
        re[g + 3] = b1r - rr, im[g + 3] = b1i - ri;
    }
}

// The stages of span 2 and 4 (a radix-4 butterfly with unit twiddles) on x0 .. x3 in bit-reversed
// order, to y0 .. y3; V is a double or a vector of them.
template <bool Inverse, typename V>
QUORVALEN_FFT_INLINE void radix4Unit(const V* xr, const V* xi, V* yr, V* yi) {
    constexpr double s = Inverse ? -1.0 : 1.0;
    const V b0r = xr[0] + xr[1], b0i = xi[0] + xi[1], b1r = xr[0] - xr[1], b1i = xi[0] - xi[1];
    const V c0r = xr[2] + xr[3], c0i = xi[2] + xi[3], c1r = xr[2] - xr[3], c1i = xi[2] - xi[3];
    const V rr = s * c1i, ri = -s * c1r;
    yr[0] = b0r + c0r, yi[0] = b0i + c0i, yr[2] = b0r - c0r, yi[2] = b0i - c0i;
    yr[1] = b1r + rr, yi[1] = b1i + ri, yr[3] = b1r - rr, yi[3] = b1i - ri;
}

// The first three stages (spans 2, 4, 8: an eight-point transform) on values x0 .. x7 in bit-reversed
// order, in place; V is a double or a vector of them.
template <bool Inverse, typename V>
QUORVALEN_FFT_INLINE void radix8(V* xr, V* xi) {
    constexpr double s = Inverse ? -1.0 : 1.0, c = 0.70710678118654752440;
    V yr[8], yi[8];
    radix4Unit<Inverse>(xr, xi, yr, yi);
    radix4Unit<Inverse>(xr + 4, xi + 4, yr + 4, yi + 4);
    // Inputs 5, 6, 7 times w^1, w^2, w^3, w = e^(-j pi / 4) (conjugated for the inverse).
    const V t1r = c * (yr[5] + s * yi[5]), t1i = c * (yi[5] - s * yr[5]);
    const V t2r = s * yi[6], t2i = -s * yr[6];
    const V t3r = c * (s * yi[7] - yr[7]), t3i = -c * (s * yr[7] + yi[7]);
    xr[0] = yr[0] + yr[4], xi[0] = yi[0] + yi[4], xr[4] = yr[0] - yr[4], xi[4] = yi[0] - yi[4];
    xr[1] = yr[1] + t1r, xi[1] = yi[1] + t1i, xr[5] = yr[1] - t1r, xi[5] = yi[1] - t1i;
    xr[2] = yr[2] + t2r, xi[2] = yi[2] + t2i, xr[6] = yr[2] - t2r, xi[6] = yi[2] - t2i;
    xr[3] = yr[3] + t3r, xi[3] = yi[3] + t3i, xr[7] = yr[3] - t3r, xi[7] = yi[3] - t3i;
}

// The same eight-point transforms (odd powers of two from 8), two groups side by side on two lanes
// from 16.
template <bool Inverse, typename Pair>
QUORVALEN_FFT_INLINE void firstStage8(Pair pair, const std::uint32_t* rev, int n, double* re, double* im) {
    using V2 = Lanes<2>::V;
    for (int q = 0; q < n / 16; ++q) {
        const int g = static_cast<int>(rev[q]);
        V2 xr[8], xi[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            double ar, ai, br, bi;
            pair(q + rev[j], ar, ai);
            pair(q + rev[8 + j], br, bi);
            xr[j] = V2{ar, br}, xi[j] = V2{ai, bi};
        }
        radix8<Inverse>(xr, xi);
#pragma GCC unroll 4
        for (int j = 0; j < 8; j += 2) {
            store(re + g + j, V2(__builtin_shufflevector(xr[j], xr[j + 1], 0, 2)));
            store(re + g + 8 + j, V2(__builtin_shufflevector(xr[j], xr[j + 1], 1, 3)));
            store(im + g + j, V2(__builtin_shufflevector(xi[j], xi[j + 1], 0, 2)));
            store(im + g + 8 + j, V2(__builtin_shufflevector(xi[j], xi[j + 1], 1, 3)));
        }
    }
    if (n == 8) {
        double xr[8], xi[8];
        for (int j = 0; j < 8; ++j) pair(rev[j], xr[j], xi[j]);
        radix8<Inverse>(xr, xi);
        for (int j = 0; j < 8; ++j) re[j] = xr[j], im[j] = xi[j];
    }
}

// Two vectors' lanes picked by index (0 .. 3 from a, 4 .. 7 from b).
template <int I0, int I1, int I2, int I3, typename V>
QUORVALEN_FFT_INLINE V pick(V a, V b) {
    return __builtin_shufflevector(a, b, I0, I1, I2, I3);
}

// (lo, hi) as one vector; with AVX the insert takes hi straight from memory, off the shuffle port.
template <typename V, typename V2>
QUORVALEN_FFT_INLINE V joined(V2 lo, V2 hi) {
#if defined(__AVX__) && !defined(__clang__)
    return __builtin_ia32_vinsertf128_pd256(__builtin_ia32_pd256_pd(lo), hi, 1);
#else
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
#endif
}

// Rows become columns.
template <typename V>
QUORVALEN_FFT_INLINE void transpose(V& a, V& b, V& c, V& d) {
    const V t0 = pick<0, 4, 2, 6>(a, b), t1 = pick<1, 5, 3, 7>(a, b);
    const V t2 = pick<0, 4, 2, 6>(c, d), t3 = pick<1, 5, 3, 7>(c, d);
    a = pick<0, 1, 4, 5>(t0, t2), b = pick<0, 1, 4, 5>(t1, t3);
    c = pick<2, 3, 6, 7>(t0, t2), d = pick<2, 3, 6, 7>(t1, t3);
}

// The groups q < n / G of an opening pass, each reading its G inputs q + rev(l) through value(l) (one
// (re, im) pair). From stagedFrom points the streams of inputs are a multiple of the first-level
// cache's way size apart and, read in place, would evict each other's lines between groups: there a
// cache line of each (the inputs of four neighbouring groups) is first copied side by side.
template <int G, typename Group>
QUORVALEN_FFT_INLINE void openingGroups(const double* in, const std::uint32_t* rev, int n, int stagedFrom, Group group) {
    using V = Lanes<4>::V;
    using V2 = Lanes<2>::V;
    if (n < stagedFrom) {
        for (int q = 0; q < n / G; ++q)
            group(q, [&](int l) { return load<V2>(in + 2 * (q + static_cast<int>(rev[l]))); });
        return;
    }
    alignas(64) double staged[G * 8];
    for (int q0 = 0; q0 < n / G; q0 += 4) {
#pragma GCC unroll 8
        for (int l = 0; l < G; ++l) {
            const double* p = in + 2 * (q0 + static_cast<int>(rev[l]));
            store(staged + 8 * l, load<V>(p));
            store(staged + 8 * l + 4, load<V>(p + 4));
        }
        for (int dq = 0; dq < 4; ++dq) group(q0 + dq, [&](int l) { return load<V2>(staged + 8 * l + 2 * dq); });
    }
}

// Where the opening passes stage their inputs (measured on AVX2: below these, copying costs more than it
// saves; sixteen streams measured no faster staged at any length).
constexpr int kStagedFrom16 = 4096, kStagedFrom32 = 8192;

// The stages of span 4 and 16 in one pass on four lanes: the span-4 butterflies of the four quarters
// of each group of 16 side by side (lanes hold quarters 0, 2, 1, 3), then, transposed, the span-16
// butterflies (twiddles at wr, wi).
template <bool Inverse>
QUORVALEN_FFT_INLINE void firstTwoStages(const double* in, const std::uint32_t* rev, int n, const double* wr,
                                         const double* wi, double* re, double* im) {
    using V = Lanes<4>::V;
    openingGroups<16>(in, rev, n, kStagedFrom16, [&](int q, auto value) __attribute__((always_inline)) {
        const int g = static_cast<int>(rev[q]);
        V xr[4], xi[4];  // input j of each quarter
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const V a = joined<V>(value(j), value(4 + j));
            const V b = joined<V>(value(8 + j), value(12 + j));
            xr[j] = pick<0, 4, 2, 6>(a, b), xi[j] = pick<1, 5, 3, 7>(a, b);
        }
        V yr[4], yi[4];
        radix4Unit<Inverse>(xr, xi, yr, yi);
        transpose(yr[0], yr[1], yr[2], yr[3]);
        transpose(yi[0], yi[1], yi[2], yi[3]);
        // Row l of the transpose is quarter 0, 2, 1, 3.
        const Quad<4> quarters{yr[0], yi[0], yr[2], yi[2], yr[1], yi[1], yr[3], yi[3]};
        radix4<4, Inverse>(quarters, wr, wi, 0, 4).store(re + g, im + g, 4);
    });
}

// The stages of span 8 and 32 in one pass on four lanes (odd powers of two), as above: the
// eight-point transforms of the four quarters of each group of 32 side by side, then, transposed, the
// span-32 butterflies (twiddles at wr, wi) for k = 0 .. 3 and 4 .. 7.
template <bool Inverse>
QUORVALEN_FFT_INLINE void firstStages32(const double* in, const std::uint32_t* rev, int n, const double* wr,
                                        const double* wi, double* re, double* im) {
    using V = Lanes<4>::V;
    openingGroups<32>(in, rev, n, kStagedFrom32, [&](int q, auto value) __attribute__((always_inline)) {
        const int g = static_cast<int>(rev[q]);
        V xr[8], xi[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            const V a = joined<V>(value(j), value(8 + j));
            const V b = joined<V>(value(16 + j), value(24 + j));
            xr[j] = pick<0, 4, 2, 6>(a, b), xi[j] = pick<1, 5, 3, 7>(a, b);
        }
        radix8<Inverse>(xr, xi);
#pragma GCC unroll 2
        for (int k = 0; k < 8; k += 4) {
            transpose(xr[k], xr[k + 1], xr[k + 2], xr[k + 3]);
            transpose(xi[k], xi[k + 1], xi[k + 2], xi[k + 3]);
            const Quad<4> quarters{xr[k], xi[k], xr[k + 2], xi[k + 2], xr[k + 1], xi[k + 1], xr[k + 3], xi[k + 3]};
            radix4<4, Inverse>(quarters, wr, wi, k, 8).store(re + g + k, im + g + k, 8);
        }
    });
}

// Rows become columns: lane c of x[k] goes to lane k of x[c] (eight vectors of eight).
template <typename V>
QUORVALEN_FFT_INLINE void transpose(V* x) {
    V t[8], u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(x[i], x[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        t[i + 1] = __builtin_shufflevector(x[i], x[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
#pragma GCC unroll 2
        for (int j = 0; j < 2; ++j) {
            u[i + j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[i + j + 2] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        x[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        x[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Eight lanes from the four-value vectors at p + 2 rev[at + step i], i < 4 (the inputs of two
// neighbouring groups side by side, as (re, im) pairs): the real parts of the quarters 0 .. 3 of the first
// group, then those of the second, in re; the imaginary parts in im.
template <typename V>
QUORVALEN_FFT_INLINE void quarterLanes(const double* p, const std::uint32_t* rev, int at, int step, V& re, V& im) {
    using V4 = Lanes<4>::V;
    const V a = __builtin_shufflevector(load<V4>(p + 2 * rev[at]), load<V4>(p + 2 * rev[at + step]), 0,
                                                  1, 2, 3, 4, 5, 6, 7);
    const V b = __builtin_shufflevector(load<V4>(p + 2 * rev[at + 2 * step]),
                                                  load<V4>(p + 2 * rev[at + 3 * step]), 0, 1, 2, 3, 4, 5, 6, 7);
    re = __builtin_shufflevector(a, b, 0, 4, 8, 12, 2, 6, 10, 14);
    im = __builtin_shufflevector(a, b, 1, 5, 9, 13, 3, 7, 11, 15);
}

// The stages of span 4 and 16 eight lanes wide, the groups of q and q + 1 side by side as below; the
// transpose in each half gives the span-16 butterflies of both groups in one vector (k = 0 .. 3 of the
// first, then of the second).
template <bool Inverse>
QUORVALEN_FFT_INLINE void firstTwoStagesWide(const double* in, const std::uint32_t* rev, int n, const double* wr,
                                             const double* wi, double* re, double* im) {
    using V = Lanes<8>::V;
    using V4 = Lanes<4>::V;
    constexpr double s = Inverse ? -1.0 : 1.0;
    const auto twice = [](const double* w) {
        const V4 v = load<V4>(w);
        return V(__builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3));
    };
    const V w1r = twice(wr), w1i = s * twice(wi), w2r = twice(wr + 4), w2i = s * twice(wi + 4);
    const V w3r = twice(wr + 8), w3i = s * twice(wi + 8);
    for (int q = 0; q < n / 16; q += 2) {
        const int g = static_cast<int>(rev[q]);
        V xr[4], xi[4], yr[4], yi[4];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) quarterLanes(in + 2 * q, rev, j, 4, xr[j], xi[j]);
        radix4Unit<Inverse>(xr, xi, yr, yi);
        // Rows become columns in each half.
#pragma GCC unroll 2
        for (int i = 0; i < 4; i += 2) {
            xr[i] = __builtin_shufflevector(yr[i], yr[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            xr[i + 1] = __builtin_shufflevector(yr[i], yr[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
            xi[i] = __builtin_shufflevector(yi[i], yi[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            xi[i + 1] = __builtin_shufflevector(yi[i], yi[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
#pragma GCC unroll 2
        for (int i = 0; i < 2; ++i) {
            yr[i] = __builtin_shufflevector(xr[i], xr[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            yr[i + 2] = __builtin_shufflevector(xr[i], xr[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            yi[i] = __builtin_shufflevector(xi[i], xi[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            yi[i + 2] = __builtin_shufflevector(xi[i], xi[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        const Quad<8> y = radix4<8, Inverse>(Quad<8>{yr[0], yi[0], yr[1], yi[1], yr[2], yi[2], yr[3], yi[3]}, w1r,
                                             w1i, w2r, w2i, w3r, w3i);
        const V out[8] = {y.r0, y.i0, y.r1, y.i1, y.r2, y.i2, y.r3, y.i3};
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            store(re + g + 4 * p, V4(__builtin_shufflevector(out[2 * p], out[2 * p], 0, 1, 2, 3)));
            store(im + g + 4 * p, V4(__builtin_shufflevector(out[2 * p + 1], out[2 * p + 1], 0, 1, 2, 3)));
            store(re + g + n / 2 + 4 * p, V4(__builtin_shufflevector(out[2 * p], out[2 * p], 4, 5, 6, 7)));
            store(im + g + n / 2 + 4 * p, V4(__builtin_shufflevector(out[2 * p + 1], out[2 * p + 1], 4, 5, 6, 7)));
        }
    }
}

// The stages of span 8 and 32 eight lanes wide: the groups of q and q + 1 (q even) side by side. Their
// inputs q + rev(l) and q + 1 + rev(l) are neighbours, read as one vector of two pairs; lanes hold the
// quarters 0 .. 3 of the first group, then those of the second (whose outputs start n / 2 later). After
// the eight-point transforms, the transpose gives each quarter's outputs k = 0 .. 7 in one vector for
// the span-32 butterflies.
template <bool Inverse>
QUORVALEN_FFT_INLINE void firstStages32Wide(const double* in, const std::uint32_t* rev, int n, const double* wr,
                                            const double* wi, double* re, double* im) {
    using V = Lanes<8>::V;
    for (int q = 0; q < n / 32; q += 2) {
        const int g = static_cast<int>(rev[q]);
        const double* p = in + 2 * q;
        V xr[8], xi[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) quarterLanes(p, rev, j, 8, xr[j], xi[j]);
        radix8<Inverse>(xr, xi);
        transpose(xr);
        transpose(xi);
#pragma GCC unroll 2
        for (int c = 0; c < 8; c += 4) {
            const Quad<8> quarters{xr[c], xi[c], xr[c + 1], xi[c + 1], xr[c + 2], xi[c + 2], xr[c + 3], xi[c + 3]};
            const int at = g + (c ? n / 2 : 0);
            radix4<8, Inverse>(quarters, wr, wi, 0, 8).store(re + at, im + at, 8);
        }
    }
}

// The opening stages of the n interleaved values in, taken in bit-reversed order; returns the h of
// the first radix-4 stage still to run.
template <int W, bool Inverse>
QUORVALEN_FFT_INLINE int openingStages(const double* in, const std::uint32_t* rev, int n, const double* wr,
                                       const double* wi, double* re, double* im) {
    const auto pair = [in](std::uint32_t i, double& r, double& m) { r = in[2 * i], m = in[2 * i + 1]; };
    const bool odd = (__builtin_ctz(static_cast<unsigned>(n)) & 1) != 0;
    if constexpr (W == 8) {
        if (odd && n >= 64) {
            firstStages32Wide<Inverse>(in, rev, n, wr, wi, re, im);
            return 32;
        }
        // Beyond 4096 points the four-lane pass measured faster for even powers.
        if (!odd && n >= 32 && n <= 4096) {
            firstTwoStagesWide<Inverse>(in, rev, n, wr, wi, re, im);
            return 16;
        }
    }
    if constexpr (W >= 4) {
        if (odd && n >= 128) {
            firstStages32<Inverse>(in, rev, n, wr, wi, re, im);
            return 32;
        }
        if (!odd && n >= 64) {
            firstTwoStages<Inverse>(in, rev, n, wr, wi, re, im);
            return 16;
        }
    }
    if (odd && n >= 8) {
        firstStage8<Inverse>(pair, rev, n, re, im);
        return 8;
    }
    firstStage<Inverse>(pair, rev, n, re, im);
    return 4;
}

// Eight lanes need spans of at least eight after the opening stages; shorter transforms run on four.
constexpr int kEightLanesFrom = 128;

template <int W, bool Inverse>
void complexTransformIn(const double* in, const std::uint32_t* rev, int n, const double* wr, const double* wi,
                        double scale, double* re, double* im, double* out) {
    if constexpr (W == 8) {
        if (n < kEightLanesFrom) return complexTransformIn<4, Inverse>(in, rev, n, wr, wi, scale, re, im, out);
    }
    const int h = openingStages<W, Inverse>(in, rev, n, wr, wi, re, im);
    if (scale == 1.0) laterStages<W, Inverse, Sink::pairs>(re, im, n, wr, wi, out, 1.0, h);
    else laterStages<W, Inverse, Sink::scaledPairs>(re, im, n, wr, wi, out, scale, h);
}

template <int W>
void complexTransform(const double* in, const std::uint32_t* rev, int n, const double* wr, const double* wi,
                      bool inverse, double scale, double* re, double* im, double* out) {
    if (inverse) complexTransformIn<W, true>(in, rev, n, wr, wi, scale, re, im, out);
    else complexTransformIn<W, false>(in, rev, n, wr, wi, scale, re, im, out);
}

template <int W>
void realTransformTo(const double* x, const std::uint32_t* rev, int m, const double* wr, const double* wi,
                     const double* tr, const double* ti, double* re, double* im, bool nyquist, double* bins) {
    if constexpr (W == 8) {
        if (m < kEightLanesFrom) return realTransformTo<4>(x, rev, m, wr, wi, tr, ti, re, im, nyquist, bins);
    }
    const int h = openingStages<W, false>(x, rev, m, wr, wi, re, im);
    const RealBins real{tr, ti, nyquist, bins};
    laterStages<W, false, Sink::realBins>(re, im, m, wr, wi, nullptr, 1.0, h, &real);
}

template <int W>
void realTransform(const double* x, const std::uint32_t* rev, int m, const double* wr, const double* wi,
                   const double* tr, const double* ti, double* re, double* im, double* bins) {
    realTransformTo<W>(x, rev, m, wr, wi, tr, ti, re, im, true, bins);
}

// ring[from + t] window[at + t] for t < count, W at a time.
template <int W>
inline void windowed(const double* ring, const double* window, int count, double* out) {
    using V = typename Lanes<W>::V;
    int t = 0;
    for (; t + W <= count; t += W) store(out + t, load<V>(ring + t) * load<V>(window + t));
    for (; t < count; ++t) out[t] = ring[t] * window[t];
}

// The windowed samples go in order to the bins' array (2m values), so the bit-reversed gather reads
// one array instead of two; the last stage writes the bins over them.
template <int W>
void windowedTransform(const double* ring, std::uint32_t start, const double* window, const std::uint32_t* rev, int m,
                       const double* wr, const double* wi, const double* tr, const double* ti, double* re, double* im,
                       double* bins) {
    const int n = 2 * m, first = n - static_cast<int>(start);
    windowed<W>(ring + start, window, first, bins);
    windowed<W>(ring, window + first, n - first, bins + first);
    realTransformTo<W>(bins, rev, m, wr, wi, tr, ti, re, im, false, bins);
}

// Eight vectors of outputs accumulate side by side (enough independent sums to hide the adds'
// latency), each output summing its taps in order.
template <int W>
void halfRateFilter(const double* even, const double* odd, const double* taps, int outputs, double* y) {
    using V = typename Lanes<W>::V;
    constexpr int kTaps = 31, kVectors = 8, kBlock = kVectors * W;
    const double* parity[2] = {even, odd};
    int o = 0;
    for (; o + kBlock <= outputs; o += kBlock) {
        V a[kVectors] = {};
#pragma GCC unroll 31
        for (int j = 0; j < kTaps; ++j) {
            const double* x = parity[j & 1] + o + j / 2;
            const double c = taps[j];
#pragma GCC unroll 8
            for (int v = 0; v < kVectors; ++v) a[v] += c * load<V>(x + v * W);
        }
        for (int v = 0; v < kVectors; ++v) store(y + o + v * W, a[v]);
    }
    for (; o < outputs; ++o) {
        double v = 0.0;
        for (int j = 0; j < kTaps; ++j) v += taps[j] * parity[j & 1][o + j / 2];
        y[o] = v;
    }
}

template <int W>
void magnitudes(const double* z, int n, double* out) {
    using V = typename Lanes<W>::V;
    int k = 0;
    for (; k + W <= n; k += W) {
        // The parts of two vectors of pairs.
        const V a = load<V>(z + 2 * k), b = load<V>(z + 2 * k + W);
        V re, im;
        if constexpr (W == 2) {
            re = __builtin_shufflevector(a, b, 0, 2), im = __builtin_shufflevector(a, b, 1, 3);
        } else if constexpr (W == 4) {
            re = __builtin_shufflevector(a, b, 0, 2, 4, 6), im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        } else {
            re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
            im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        }
        V rr = re * re, ii = im * im;
#if defined(__x86_64__) || defined(__i386__)
        __asm__("" : "+x"(rr), "+x"(ii));  // no fused multiply-add: both products round, as in the scalar sum
#endif
        store(out + k, squareRoot<W>(rr + ii));
    }
    for (; k < n; ++k) {
        double rr = z[2 * k] * z[2 * k], ii = z[2 * k + 1] * z[2 * k + 1];
#if defined(__x86_64__) || defined(__i386__)
        __asm__("" : "+x"(rr), "+x"(ii));
#endif
        out[k] = __builtin_sqrt(rr + ii);
    }
}

// Keeps a product from fusing into a following addition.
template <typename V>
QUORVALEN_FFT_INLINE V rounded(V v) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+x"(v));
#endif
    return v;
}

// One average's update from the bins' products (split powers rr, mm; interleaved cross x0, x1).
template <int W>
QUORVALEN_FFT_INLINE void averageLanes(double f, double g, double* pr, double* pm, double* pc, typename Lanes<W>::V rr,
                                       typename Lanes<W>::V mm, typename Lanes<W>::V x0, typename Lanes<W>::V x1) {
    using V = typename Lanes<W>::V;
    store(pr, rounded(f * load<V>(pr)) + rounded(g * rr));
    store(pm, rounded(f * load<V>(pm)) + rounded(g * mm));
    store(pc, rounded(load<V>(pc) * f) + rounded(x0 * g));
    store(pc + W, rounded(load<V>(pc + W) * f) + rounded(x1 * g));
}

inline void averageOne(double f, double g, double* pr, double* pm, double* pc, double rr, double mm, double xr,
                       double xi) {
    *pr = rounded(f * *pr) + rounded(g * rr);
    *pm = rounded(f * *pm) + rounded(g * mm);
    pc[0] = rounded(pc[0] * f) + rounded(xr * g);
    pc[1] = rounded(pc[1] * f) + rounded(xi * g);
}

// W bins a step: two vectors of W / 2 interleaved values from each spectrum.
template <int W>
void crossAverages(const double* m, const double* r, int n, double fa, double* aR, double* aM, double* aC, double fb,
                   double* bR, double* bM, double* bC) {
    using V = typename Lanes<W>::V;
    const double ga = 1.0 - fa, gb = 1.0 - fb;
    V sign;
    for (int i = 0; i < W; ++i) sign[i] = i % 2 ? -1.0 : 1.0;
    int k = 0;
    for (; k + W <= n; k += W) {
        V x[2], r2[2], m2[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const V mv = load<V>(m + 2 * k + h * W), rv = load<V>(r + 2 * k + h * W);
            V re, im, ms;
            if constexpr (W == 2) {
                re = __builtin_shufflevector(rv, rv, 0, 0), im = __builtin_shufflevector(rv, rv, 1, 1);
                ms = __builtin_shufflevector(mv, mv, 1, 0);
            } else if constexpr (W == 8) {
                re = __builtin_shufflevector(rv, rv, 0, 0, 2, 2, 4, 4, 6, 6);
                im = __builtin_shufflevector(rv, rv, 1, 1, 3, 3, 5, 5, 7, 7);
                ms = __builtin_shufflevector(mv, mv, 1, 0, 3, 2, 5, 4, 7, 6);
            } else {
                re = __builtin_shufflevector(rv, rv, 0, 0, 2, 2), im = __builtin_shufflevector(rv, rv, 1, 1, 3, 3);
                ms = __builtin_shufflevector(mv, mv, 1, 0, 3, 2);
            }
            // (m.re r.re + m.im r.im, m.im r.re - m.re r.im) = m conj(r)
            x[h] = rounded(mv * re) + rounded(ms * im) * sign;
            r2[h] = rounded(rv * rv), m2[h] = rounded(mv * mv);
        }
        V rr, mm;
        if constexpr (W == 2) {
            rr = __builtin_shufflevector(r2[0], r2[1], 0, 2) + __builtin_shufflevector(r2[0], r2[1], 1, 3);
            mm = __builtin_shufflevector(m2[0], m2[1], 0, 2) + __builtin_shufflevector(m2[0], m2[1], 1, 3);
        } else if constexpr (W == 8) {
            rr = __builtin_shufflevector(r2[0], r2[1], 0, 2, 4, 6, 8, 10, 12, 14) +
                 __builtin_shufflevector(r2[0], r2[1], 1, 3, 5, 7, 9, 11, 13, 15);
            mm = __builtin_shufflevector(m2[0], m2[1], 0, 2, 4, 6, 8, 10, 12, 14) +
                 __builtin_shufflevector(m2[0], m2[1], 1, 3, 5, 7, 9, 11, 13, 15);
        } else {
            rr = __builtin_shufflevector(r2[0], r2[1], 0, 2, 4, 6) + __builtin_shufflevector(r2[0], r2[1], 1, 3, 5, 7);
            mm = __builtin_shufflevector(m2[0], m2[1], 0, 2, 4, 6) + __builtin_shufflevector(m2[0], m2[1], 1, 3, 5, 7);
        }
        averageLanes<W>(fa, ga, aR + k, aM + k, aC + 2 * k, rr, mm, x[0], x[1]);
        if (bR) averageLanes<W>(fb, gb, bR + k, bM + k, bC + 2 * k, rr, mm, x[0], x[1]);
    }
    for (; k < n; ++k) {
        const double mr = m[2 * k], mi = m[2 * k + 1], rr = r[2 * k], ri = r[2 * k + 1];
        const double pr = rounded(rr * rr) + rounded(ri * ri), pm = rounded(mr * mr) + rounded(mi * mi);
        const double xr = rounded(mr * rr) + rounded(mi * ri), xi = rounded(mi * rr) - rounded(mr * ri);
        averageOne(fa, ga, aR + k, aM + k, aC + 2 * k, pr, pm, xr, xi);
        if (bR) averageOne(fb, gb, bR + k, bM + k, bC + 2 * k, pr, pm, xr, xi);
    }
}

template <int W>
void laneSums(const double* base, int stride, int count, double* sums) {
    using V = typename Lanes<W>::V;
    constexpr int kVectors = kLaneSums / W;
    // Zeroed one by one, so that the sums stay in registers (an array zeroed at once went through memory).
    V a[kVectors];
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) a[v] = V{} * 0.0;
    for (int j = 0; j < count; ++j) {
        const double* x = base + static_cast<long>(stride) * j;
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v) a[v] += load<V>(x + v * W);
    }
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) store(sums + v * W, a[v]);
}

// The elementary functions: four (AVX2) or eight (AVX-512) lanes at a time through glibc's vector math
// library where the build links it (QUORVALEN_VECTOR_MATH), otherwise the scalar functions. A short end
// goes through the vector function too, padded with ones, so every value gets the same function.
// Runs f(k, lanes) over n values, W at a time (lanes the count of real values, W but at the end).
template <int W, typename F>
QUORVALEN_FFT_INLINE void inLanes(int n, F f) {
    int k = 0;
    for (; k + W <= n; k += W) f(k, W);
    if (k < n) f(k, n - k);
}

// The vector functions of W lanes, where the library has them for this instruction set.
template <int W>
struct VectorMath {
    static constexpr bool available = false;
};
#if defined(QUORVALEN_VECTOR_MATH) && defined(__AVX2__)
#define QUORVALEN_VECTOR_MATH_LANES(W, P)                         \
    template <>                                                   \
    struct VectorMath<W> {                                        \
        using V = Lanes<W>::V;                                    \
        static constexpr bool available = true;                   \
        static V atan2(V y, V x) { return P##vv_atan2(y, x); }    \
        static V log(V x) { return P##v_log(x); }                 \
        static V pow(V x, V y) { return P##vv_pow(x, y); }        \
        static V sin(V x) { return P##v_sin(x); }                 \
        static V cos(V x) { return P##v_cos(x); }                 \
    };
QUORVALEN_VECTOR_MATH_LANES(4, _ZGVdN4)
#if defined(__AVX512F__)
QUORVALEN_VECTOR_MATH_LANES(8, _ZGVeN8)
#endif
#undef QUORVALEN_VECTOR_MATH_LANES
#endif

// W values from p at k, k + 1, .. (times stride); lanes past the values hold ones.
template <int W>
QUORVALEN_FFT_INLINE typename Lanes<W>::V lanesFrom(const double* p, int stride, int k, int lanes) {
    using V = typename Lanes<W>::V;
    if (lanes == W && stride == 1) return load<V>(p + k);
    if (lanes == W && stride == 2) {
        // Every second value of two vectors (the last one's successor is not read).
        if constexpr (W == 4) {
            const V a = load<V>(p + 2 * k), b = joined<V>(load<Lanes<2>::V>(p + 2 * k + 4), Lanes<2>::V{p[2 * k + 6], 0.0});
            return __builtin_shufflevector(a, b, 0, 2, 4, 6);
        } else {
            // The second vector ends at the last value.
            const V a = load<V>(p + 2 * k), b = load<V>(p + 2 * k + W - 1);
            return __builtin_shufflevector(a, b, 0, 2, 4, 6, 9, 11, 13, 15);
        }
    }
    V v;
    for (int i = 0; i < W; ++i) v[i] = i < lanes ? p[stride * (k + i)] : 1.0;
    return v;
}
template <int W>
QUORVALEN_FFT_INLINE void putLanes(double* p, int k, int lanes, typename Lanes<W>::V v) {
    if (lanes == W) return store(p + k, v);
    for (int i = 0; i < lanes; ++i) p[k + i] = v[i];
}

template <int W>
void angles(const double* y, const double* x, int stride, int n, double* out) {
    if constexpr (VectorMath<W>::available) {
        return inLanes<W>(n, [&](int k, int lanes) {
            putLanes<W>(out, k, lanes, VectorMath<W>::atan2(lanesFrom<W>(y, stride, k, lanes), lanesFrom<W>(x, stride, k, lanes)));
        });
    }
    for (int k = 0; k < n; ++k) out[k] = __builtin_atan2(y[stride * k], x[stride * k]);
}

template <int W>
void sinCos(const double* a, int n, double* s, double* c) {
    if constexpr (VectorMath<W>::available) {
        return inLanes<W>(n, [&](int k, int lanes) {
            const typename Lanes<W>::V v = lanesFrom<W>(a, 1, k, lanes);
            putLanes<W>(s, k, lanes, VectorMath<W>::sin(v));
            putLanes<W>(c, k, lanes, VectorMath<W>::cos(v));
        });
    }
    for (int k = 0; k < n; ++k) {
        const double v = a[k];
        s[k] = __builtin_sin(v), c[k] = __builtin_cos(v);
    }
}

template <int W>
void logarithms(const double* x, int n, double* out) {
    if constexpr (VectorMath<W>::available) {
        return inLanes<W>(n, [&](int k, int lanes) {
            putLanes<W>(out, k, lanes, VectorMath<W>::log(lanesFrom<W>(x, 1, k, lanes)));
        });
    }
    for (int k = 0; k < n; ++k) out[k] = __builtin_log(x[k]);
}

template <int W>
void powers(double base, const double* x, int n, double* out) {
    if constexpr (VectorMath<W>::available) {
        typename Lanes<W>::V b;
        for (int i = 0; i < W; ++i) b[i] = base;
        return inLanes<W>(n, [&](int k, int lanes) {
            putLanes<W>(out, k, lanes, VectorMath<W>::pow(b, lanesFrom<W>(x, 1, k, lanes)));
        });
    }
    for (int k = 0; k < n; ++k) out[k] = __builtin_pow(base, x[k]);
}

// The band loops: each band's values are gathered into lanes; the arithmetic is that of the scalar
// expressions (Complex's division, the coherence's clamp), operation for operation.
template <int W>
struct BandLanes {
    using V = typename Lanes<W>::V;
    // The interpolated real parts (stride 2, from 0), imaginary parts (stride 2, from 1) or reals (stride 1).
    QUORVALEN_FFT_INLINE static V at(const double* v, int stride, const int* lo, const int* hi, const double* t, int k) {
        const V a = gathered(v, stride, lo + k), b = gathered(v, stride, hi + k);
        return a + rounded((b - a) * load<V>(t + k));
    }
    // The same for the real and imaginary parts of interleaved values, each value's pair read as one.
    QUORVALEN_FFT_INLINE static void pairsAt(const double* v, const int* lo, const int* hi, const double* t, int k, V& re,
                                             V& im) {
        V ar, ai, br, bi;
        gatheredPairs(v, lo + k, ar, ai);
        gatheredPairs(v, hi + k, br, bi);
        const V w = load<V>(t + k);
        re = ar + rounded((br - ar) * w), im = ai + rounded((bi - ai) * w);
    }
    QUORVALEN_FFT_INLINE static void gatheredPairs(const double* v, const int* at, V& re, V& im) {
        using V2 = typename Lanes<2>::V;
        if constexpr (W == 2) {
            const V2 p0 = load<V2>(v + 2 * at[0]), p1 = load<V2>(v + 2 * at[1]);
            re = __builtin_shufflevector(p0, p1, 0, 2), im = __builtin_shufflevector(p0, p1, 1, 3);
        } else if constexpr (W == 4) {
            // (p0, p2) and (p1, p3) side by side: their low and high halves interleave to lanes 0 .. 3 in order.
            const V a = joined<V>(load<V2>(v + 2 * at[0]), load<V2>(v + 2 * at[2]));
            const V b = joined<V>(load<V2>(v + 2 * at[1]), load<V2>(v + 2 * at[3]));
            re = __builtin_shufflevector(a, b, 0, 4, 2, 6), im = __builtin_shufflevector(a, b, 1, 5, 3, 7);
        } else {
            re = gathered(v, 2, at), im = gathered(v + 1, 2, at);
        }
    }
    // Built from its values at once: lanes written one by one would go through memory.
    QUORVALEN_FFT_INLINE static V gathered(const double* v, int stride, const int* at) {
        if constexpr (W == 2) {
            return V{v[stride * at[0]], v[stride * at[1]]};
        } else if constexpr (W == 4) {
            return V{v[stride * at[0]], v[stride * at[1]], v[stride * at[2]], v[stride * at[3]]};
        } else {
            return V{v[stride * at[0]], v[stride * at[1]], v[stride * at[2]], v[stride * at[3]],
                     v[stride * at[4]], v[stride * at[5]], v[stride * at[6]], v[stride * at[7]]};
        }
    }
    // Where the mask (of a comparison) is set, v; else zero.
    template <typename M>
    QUORVALEN_FFT_INLINE static V where(M mask, V v) {
        return V(mask & M(v));
    }
};

// The same for one band (lanes of one), for the bands after the last whole vector.
QUORVALEN_FFT_INLINE double bandAt(const double* v, int stride, int lo, int hi, double t) {
    const double a = v[stride * lo], b = v[stride * hi];
    return a + rounded((b - a) * t);
}

// a / b as Complex divides, from its parts: zero where |b|^2 = 0 (the caller masks what is below the floor).
template <typename V>
QUORVALEN_FFT_INLINE void complexQuotient(V ar, V ai, V br, V bi, V den, V& qr, V& qi) {
    qr = (rounded(ar * br) + rounded(ai * bi)) / den;
    qi = (rounded(ai * br) - rounded(ar * bi)) / den;
}

template <int W>
void bandQuotients(const double* a, const double* b, const int* lo, const int* hi, const double* t, int n, double* out) {
    using L = BandLanes<W>;
    using V = typename L::V;
    int k = 0;
    for (; k + W <= n; k += W) {
        V ar, ai, br, bi;
        L::pairsAt(a, lo, hi, t, k, ar, ai);
        L::pairsAt(b, lo, hi, t, k, br, bi);
        const V den = rounded(br * br) + rounded(bi * bi);
        V qr, qi;
        complexQuotient(ar, ai, br, bi, den, qr, qi);
        const auto keep = den >= 1e-12;
        storePairs<W>(out + 2 * k, L::where(keep, qr), L::where(keep, qi));
    }
    for (; k < n; ++k) {
        const double ar = bandAt(a, 2, lo[k], hi[k], t[k]), ai = bandAt(a + 1, 2, lo[k], hi[k], t[k]);
        const double br = bandAt(b, 2, lo[k], hi[k], t[k]), bi = bandAt(b + 1, 2, lo[k], hi[k], t[k]);
        const double den = rounded(br * br) + rounded(bi * bi);
        double qr = 0.0, qi = 0.0;
        if (den >= 1e-12) complexQuotient(ar, ai, br, bi, den, qr, qi);
        out[2 * k] = qr, out[2 * k + 1] = qi;
    }
}

// c / (p, 0): the divisor's squared magnitude is p^2 + 0^2 and its imaginary part 0, as Complex divides.
template <int W>
void bandRatios(const double* c, const double* p, const int* lo, const int* hi, const double* t, int n, double* out) {
    using L = BandLanes<W>;
    using V = typename L::V;
    const V zero = V{} * 0.0;
    int k = 0;
    for (; k + W <= n; k += W) {
        V cr, ci;
        L::pairsAt(c, lo, hi, t, k, cr, ci);
        const V pr = L::at(p, 1, lo, hi, t, k);
        const V square = rounded(pr * pr);
        V qr, qi;
        complexQuotient(cr, ci, pr, zero, square + rounded(zero * zero), qr, qi);
        const auto keep = square >= 1e-12;
        storePairs<W>(out + 2 * k, L::where(keep, qr), L::where(keep, qi));
    }
    for (; k < n; ++k) {
        const double cr = bandAt(c, 2, lo[k], hi[k], t[k]), ci = bandAt(c + 1, 2, lo[k], hi[k], t[k]);
        const double pr = bandAt(p, 1, lo[k], hi[k], t[k]);
        const double square = rounded(pr * pr);
        double qr = 0.0, qi = 0.0;
        if (square >= 1e-12) complexQuotient(cr, ci, pr, 0.0, square + rounded(0.0 * 0.0), qr, qi);
        out[2 * k] = qr, out[2 * k + 1] = qi;
    }
}

// Clamped to 0 .. 1 as std::clamp does (v < 0 gives 0, 1 < v gives 1, NaN stays).
template <typename V>
QUORVALEN_FFT_INLINE V clampedToUnit(V v) {
    typedef long long M __attribute__((vector_size(sizeof(V))));
    V one;
    for (unsigned l = 0; l < sizeof(V) / sizeof(double); ++l) one[l] = 1.0;
    const M below = v < 0.0, above = v > 1.0;
    return V((above & M(one)) | (~(below | above) & M(v)));
}

// The same where v is finite, else 0.
template <typename V>
QUORVALEN_FFT_INLINE V unitOrZero(V v) {
    const V zero = v * 0.0 - v * 0.0;  // 0 where v is finite, NaN elsewhere
    return BandLanes<sizeof(V) / sizeof(double)>::where(zero == zero, clampedToUnit(v));
}
QUORVALEN_FFT_INLINE double unitOrZero(double v) {
    if (!__builtin_isfinite(v)) return 0.0;
    return v < 0.0 ? 0.0 : (1.0 < v ? 1.0 : v);
}

template <int W>
void bandCoherences(const double* c, const double* p, const double* q, const int* lo, const int* hi, const double* t,
                    int n, double* out) {
    using L = BandLanes<W>;
    using V = typename L::V;
    int k = 0;
    for (; k + W <= n; k += W) {
        V cr, ci;
        L::pairsAt(c, lo, hi, t, k, cr, ci);
        const V pr = L::at(p, 1, lo, hi, t, k), qr = L::at(q, 1, lo, hi, t, k);
        const V den = rounded(pr * qr);
        const V coherence = unitOrZero((rounded(cr * cr) + rounded(ci * ci)) / den);
        store(out + k, L::where(den > 1e-12, coherence));
    }
    for (; k < n; ++k) {
        const double cr = bandAt(c, 2, lo[k], hi[k], t[k]), ci = bandAt(c + 1, 2, lo[k], hi[k], t[k]);
        const double den = rounded(bandAt(p, 1, lo[k], hi[k], t[k]) * bandAt(q, 1, lo[k], hi[k], t[k]));
        out[k] = den > 1e-12 ? unitOrZero((rounded(cr * cr) + rounded(ci * ci)) / den) : 0.0;
    }
}

// d = a conj(b) as Complex multiplies (conj(b) = (b.re, -b.im)), scaled by 1 / |d|.
template <typename V>
QUORVALEN_FFT_INLINE void unitProduct(V ar, V ai, V br, V bi, V& ur, V& ui, V& size) {
    const V cr = br, ci = -bi;
    const V dr = rounded(ar * cr) - rounded(ai * ci), di = rounded(ar * ci) + rounded(ai * cr);
    size = squareRoot<sizeof(V) / sizeof(double)>(rounded(dr * dr) + rounded(di * di));
    const V inverse = 1.0 / size;
    ur = dr * inverse, ui = di * inverse;
}
inline void unitProduct(double ar, double ai, double br, double bi, double& ur, double& ui, double& size) {
    const double cr = br, ci = -bi;
    const double dr = rounded(ar * cr) - rounded(ai * ci), di = rounded(ar * ci) + rounded(ai * cr);
    size = __builtin_sqrt(rounded(dr * dr) + rounded(di * di));
    const double inverse = 1.0 / size;
    ur = dr * inverse, ui = di * inverse;
}

// W interleaved values from p as their parts, and back: on four lanes in the order 0, 2, 1, 3 (within each half),
// which the way back undoes.
template <int W>
QUORVALEN_FFT_INLINE void unpairs(const double* p, typename Lanes<W>::V& re, typename Lanes<W>::V& im) {
    using V = typename Lanes<W>::V;
    const V a = load<V>(p), b = load<V>(p + W);
    if constexpr (W == 2) {
        re = __builtin_shufflevector(a, b, 0, 2), im = __builtin_shufflevector(a, b, 1, 3);
    } else {
        static_assert(W == 4);
        re = __builtin_shufflevector(a, b, 0, 4, 2, 6), im = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    }
}
template <int W>
QUORVALEN_FFT_INLINE void repairs(double* p, typename Lanes<W>::V re, typename Lanes<W>::V im) {
    using V = typename Lanes<W>::V;
    if constexpr (W == 2) {
        store(p, V(__builtin_shufflevector(re, im, 0, 2))), store(p + 2, V(__builtin_shufflevector(re, im, 1, 3)));
    } else {
        store(p, V(__builtin_shufflevector(re, im, 0, 4, 2, 6))), store(p + 4, V(__builtin_shufflevector(re, im, 1, 5, 3, 7)));
    }
}

template <int W>
int unitProducts(const double* a, const double* b, int n, double* out) {
    using V = typename Lanes<W>::V;
    using M = typename Lanes<W>::M;
    int counted = 0, k = 0;
    for (; k + W <= n; k += W) {
        V ar, ai, br, bi;
        unpairs<W>(a + 2 * k, ar, ai);
        unpairs<W>(b + 2 * k, br, bi);
        V ur, ui, size;
        unitProduct(ar, ai, br, bi, ur, ui, size);
        // Above 0 and finite: size - size is 0 only where size is finite.
        const M keep = (size > 0.0) & ((size - size) == 0.0);
        repairs<W>(out + 2 * k, V(keep & M(ur)), V(keep & M(ui)));
        counted -= static_cast<int>(keep[0]);
        for (int l = 1; l < W; ++l) counted -= static_cast<int>(keep[l]);
    }
    for (; k < n; ++k) {
        double ur, ui, size;
        unitProduct(a[2 * k], a[2 * k + 1], b[2 * k], b[2 * k + 1], ur, ui, size);
        const bool keep = size > 0.0 && __builtin_isfinite(size);
        out[2 * k] = keep ? ur : 0.0, out[2 * k + 1] = keep ? ui : 0.0;
        counted += keep;
    }
    return counted;
}

template <int W>
int unitParts(const double* z, int n, double* c, double* s) {
    using V = typename Lanes<W>::V;
    using M = typename Lanes<W>::M;
    int zeros = 0, k = 0;
    for (; k + W <= n; k += W) {
        V re, im;
        unpairs<W>(z + 2 * k, re, im);
        const V size = squareRoot<W>(rounded(re * re) + rounded(im * im));
        const M keep = (size > 0.0) & ((size - size) == 0.0);
        // On four lanes unpairs gives the values in the order 0, 2, 1, 3: put back in order before the stores.
        V cr = V(keep & M(re / size)), si = V(keep & M(im / size));
        if constexpr (W == 4) cr = __builtin_shufflevector(cr, cr, 0, 2, 1, 3), si = __builtin_shufflevector(si, si, 0, 2, 1, 3);
        store(c + k, cr);
        store(s + k, si);
        for (int l = 0; l < W; ++l) zeros += 1 + static_cast<int>(keep[l]);
    }
    for (; k < n; ++k) {
        const double re = z[2 * k], im = z[2 * k + 1];
        const double size = __builtin_sqrt(rounded(re * re) + rounded(im * im));
        const bool keep = size > 0.0 && __builtin_isfinite(size);
        c[k] = keep ? re / size : 0.0, s[k] = keep ? im / size : 0.0;
        zeros += !keep;
    }
    return zeros;
}

template <int W>
void scaledQuotients(const double* x, double k, double d, int n, double* out) {
    using V = typename Lanes<W>::V;
    int i = 0;
    for (; i + W <= n; i += W) store(out + i, V(rounded(load<V>(x + i) * k) / d));
    for (; i < n; ++i) out[i] = rounded(x[i] * k) / d;
}

template <int W>
void quotients(const double* x, const double* d, int n, double* out) {
    using V = typename Lanes<W>::V;
    int i = 0;
    for (; i + W <= n; i += W) store(out + i, V(load<V>(x + i) / load<V>(d + i)));
    for (; i < n; ++i) out[i] = x[i] / d[i];
}

template <int W>
void unitClamps(const double* x, int n, double* out) {
    using V = typename Lanes<W>::V;
    int i = 0;
    for (; i + W <= n; i += W) store(out + i, clampedToUnit(load<V>(x + i)));
    for (; i < n; ++i) out[i] = x[i] < 0.0 ? 0.0 : (1.0 < x[i] ? 1.0 : x[i]);
}

template <int W>
void flooredMagnitudes(const double* z, int n, double* out, double* powers) {
    using V = typename Lanes<W>::V;
    magnitudes<W>(z, n, out);
    int i = 0;
    for (; i + W <= n; i += W) {
        const V m = load<V>(out + i);
        const auto above = m > 1e-12;
        const V kept = BandLanes<W>::where(above, m);
        store(out + i, kept);
        if (powers) {
            V floor;
            for (int l = 0; l < W; ++l) floor[l] = 1e-12;
            const V square = kept * kept;
            store(powers + i, V((above & decltype(above)(square)) | (~above & decltype(above)(floor))));
        }
    }
    for (; i < n; ++i) {
        out[i] = out[i] > 1e-12 ? out[i] : 0.0;
        if (powers) powers[i] = out[i] > 0.0 ? out[i] * out[i] : 1e-12;
    }
}

template <int W>
void scaledAboveMinusInfinity(const double* x, double f, double floor, int n, double* out) {
    using V = typename Lanes<W>::V;
    V low;
    for (int l = 0; l < W; ++l) low[l] = floor;
    int i = 0;
    for (; i + W <= n; i += W) {
        const V v = load<V>(x + i);
        const auto above = v > -__builtin_huge_val();
        store(out + i, V((above & decltype(above)(f * v)) | (~above & decltype(above)(low))));
    }
    for (; i < n; ++i) out[i] = x[i] > -__builtin_huge_val() ? f * x[i] : floor;
}

template <int W>
void exponentialSteps(double a, double* state, const double* x, int n, bool clamp, double* out) {
    using V = typename Lanes<W>::V;
    const double b = 1.0 - a;
    int i = 0;
    for (; i + W <= n; i += W) {
        V v = rounded(a * load<V>(state + i)) + rounded(b * load<V>(x + i));
        if (clamp) v = clampedToUnit(v);
        store(state + i, v);
        if (out) store(out + i, v);
    }
    for (; i < n; ++i) {
        double v = rounded(a * state[i]) + rounded(b * x[i]);
        if (clamp) v = v < 0.0 ? 0.0 : (1.0 < v ? 1.0 : v);
        state[i] = v;
        if (out) out[i] = v;
    }
}

template <int W>
constexpr FftKernels kernelsOfWidth() {
    return {&complexTransform<W>, &realTransform<W>, &windowedTransform<W>, &halfRateFilter<W>, &magnitudes<W>,
            &crossAverages<W>, &laneSums<W>, &angles<W>, &sinCos<W>, &logarithms<W>, &powers<W>,
            &bandQuotients<W>, &bandRatios<W>, &bandCoherences<W>, &scaledQuotients<W>, &quotients<W>,
            &unitProducts<W>, &unitParts<W>, &unitClamps<W>, &flooredMagnitudes<W>, &scaledAboveMinusInfinity<W>,
            &exponentialSteps<W>};
}

#undef QUORVALEN_FFT_INLINE

}  // namespace fftk
}  // namespace

}  // namespace quorvalen
