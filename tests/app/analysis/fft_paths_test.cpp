#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "services/long_window_transfer.h"
#include "test_signals.h"
#include "utils/fft.h"
#include "utils/fft_kernels.h"
#include "utils/phase_math.h"
#include "utils/spectrum_math.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

namespace {

using LongComplex = std::vector<std::pair<long double, long double>>;

// Direct transform in long double: X[k] = sum x[t] e^(sign j 2 pi k t / n).
LongComplex directDft(const std::vector<Complex>& x, int sign) {
    const int n = static_cast<int>(x.size());
    std::vector<long double> c(n), s(n);
    for (int i = 0; i < n; ++i) {
        const long double a = sign * 2.0L * 3.141592653589793238462643383279502884L * i / n;
        c[i] = std::cos(a), s[i] = std::sin(a);
    }
    LongComplex out(n);
    for (int k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            const int j = static_cast<int>(static_cast<long long>(k) * t % n);
            re += x[t].re * c[j] - x[t].im * s[j];
            im += x[t].re * s[j] + x[t].im * c[j];
        }
        out[k] = {re, im};
    }
    return out;
}

// Largest error relative to the largest reference magnitude over the first count values.
double worstError(const Complex* got, const LongComplex& want, std::size_t count, long double scale = 1.0L) {
    long double err = 0, peak = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const long double re = want[k].first * scale, im = want[k].second * scale;
        err = std::max(err, std::hypot(got[k].re - re, got[k].im - im));
        peak = std::max(peak, std::hypot(re, im));
    }
    return static_cast<double>(err / peak);
}

// The same in O(n log n) for large powers of two (recursive radix-2 in long double).
LongComplex longDoubleFft(const LongComplex& x, int sign) {
    const std::size_t n = x.size();
    if (n == 1) return x;
    LongComplex even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) even[i] = x[2 * i], odd[i] = x[2 * i + 1];
    const LongComplex e = longDoubleFft(even, sign), o = longDoubleFft(odd, sign);
    LongComplex out(n);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const long double a = sign * 2.0L * 3.141592653589793238462643383279502884L * k / n;
        const long double c = std::cos(a), s = std::sin(a);
        const long double tr = o[k].first * c - o[k].second * s, ti = o[k].first * s + o[k].second * c;
        out[k] = {e[k].first + tr, e[k].second + ti};
        out[k + n / 2] = {e[k].first - tr, e[k].second - ti};
    }
    return out;
}

LongComplex longDoubleFft(const std::vector<Complex>& x, int sign) {
    LongComplex wide(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) wide[i] = {x[i].re, x[i].im};
    return longDoubleFft(wide, sign);
}

std::vector<FftPath> supportedPaths() {
    std::vector<FftPath> paths{FftPath::baseline};
    for (const FftPath wide : {FftPath::avx2Fma, FftPath::avx512})
        if (FftPlan::supports(wide)) paths.push_back(wide);
    return paths;
}

// The worst relative error the earlier radix-4 code reached on these inputs was 6.0e-16.
constexpr double kWorstError = 1.0e-15;

}  // namespace

TEST(FftPaths, BaselineIsAlwaysAvailableAndPlansTakeTheWidestPath) {
    EXPECT_TRUE(FftPlan::supports(FftPath::baseline));
    EXPECT_EQ(FftPlan(64, FftPath::baseline).path(), FftPath::baseline);
    EXPECT_EQ(RealFftPlan(64, FftPath::baseline).path(), FftPath::baseline);
    EXPECT_EQ(FftPlan::forSize(64).path(), FftPlan::bestPath());
    // A path the processor lacks falls back to the baseline.
    for (const FftPath wide : {FftPath::avx2Fma, FftPath::avx512})
        EXPECT_EQ(FftPlan(64, wide).path(), FftPlan::supports(wide) ? wide : FftPath::baseline);
    // The widest path needs the narrower one.
    EXPECT_TRUE(!FftPlan::supports(FftPath::avx512) || FftPlan::supports(FftPath::avx2Fma));
}

// Every code path the processor runs, at every power of two up to 65536 (odd and even powers, the
// vector loops and their scalar ends, the large lengths whose opening stages copy their inputs side by
// side first), against a long-double DFT: forward, inverse, real and windowed-ring real transforms.
TEST(FftPaths, EveryPathMatchesALongDoubleDft) {
    const auto reference = [](const std::vector<Complex>& x, int sign) {
        return x.size() <= 4096 ? directDft(x, sign) : longDoubleFft(x, sign);
    };
    for (int n = 1; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const auto a = qt::whiteNoise(n, 100 + n, 1.0), b = qt::whiteNoise(n, 200 + n, 1.0);
        std::vector<Complex> x(n), real(n);
        for (int i = 0; i < n; ++i) x[i] = {a[i], b[i]}, real[i] = {a[i], 0.0};
        const LongComplex forward = reference(x, -1), backward = reference(x, 1), realWant = reference(real, -1);
        // The windowed ring from an odd, an even and the zero start, times the window.
        const auto& window = hannWindow(n);
        const std::vector<int> starts{n > 37 ? 37 : n / 2, n > 4 ? n - 6 : 0, 0};
        std::vector<LongComplex> ringWant;
        for (const int start : starts) {
            std::vector<Complex> ringBlock(n);
            for (int t = 0; t < n; ++t) ringBlock[t] = {a[(start + t) % n] * window[t], 0.0};
            ringWant.push_back(reference(ringBlock, -1));
        }
        for (const FftPath path : supportedPaths()) {
            SCOPED_TRACE(static_cast<int>(path));
            const FftPlan plan(n, path);
            std::vector<Complex> y = x;
            plan.forward(y.data());
            EXPECT_LE(worstError(y.data(), forward, n), kWorstError);
            y = x;
            plan.inverse(y.data());
            EXPECT_LE(worstError(y.data(), backward, n, 1.0L / n), kWorstError);
            y = x;
            plan.inverseUnscaled(y.data());
            EXPECT_LE(worstError(y.data(), backward, n), kWorstError);
            if (n < 4) continue;
            const RealFftPlan realPlan(n, path);
            std::vector<Complex> bins(n / 2 + 1), scratch(n / 2);
            realPlan.forward(a.data(), bins.data(), scratch.data());
            EXPECT_LE(worstError(bins.data(), realWant, n / 2 + 1), kWorstError);
            for (std::size_t s = 0; s < starts.size(); ++s) {
                SCOPED_TRACE(starts[s]);
                std::vector<double> ringScratch(n);
                std::vector<Complex> ringBins(n / 2);
                realPlan.forwardWindowed(a.data(), starts[s], window.data(), ringBins.data(), ringScratch.data());
                EXPECT_LE(worstError(ringBins.data(), ringWant[s], n / 2), kWorstError);
            }
        }
    }
}

// The half-rate filter on every path, fed in uneven pieces (both output phases, history across
// calls), against the direct sum in long double over the zero history and the whole input.
TEST(FftPaths, HalfRateFilterMatchesTheDirectSumOnEveryPath) {
    const auto x = qt::whiteNoise(4000, 7, 1.0);
    std::vector<long double> padded(30, 0.0L);
    padded.insert(padded.end(), x.begin(), x.end());
    const auto& h = HalfRateFilter::coefficients();
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        HalfRateFilter filter(path);
        std::vector<double> out;
        std::size_t at = 0;
        for (const std::size_t piece : {1, 5, 37, 2, 500, 1, 1000, 2454}) {
            filter.process(x.data() + at, static_cast<int>(piece), out);
            at += piece;
        }
        ASSERT_EQ(at, x.size());
        ASSERT_EQ(out.size(), x.size() / 2);
        double worst = 0.0;
        for (std::size_t o = 0; o < out.size(); ++o) {
            long double want = 0.0L;
            for (int j = 0; j < HalfRateFilter::kTaps; ++j) want += h[j] * padded[2 * o + j];
            worst = std::max(worst, static_cast<double>(std::abs(out[o] - want)));
        }
        EXPECT_LT(worst, 1e-14);
    }
}

// The vector magnitudes equal Complex::magnitude to the bit, including lengths that leave a scalar tail.
TEST(FftPaths, MagnitudesMatchTheScalarSquareRootOnEveryPath) {
    const auto noise = qt::whiteNoise(2 * 37, 11, 1.0);
    std::vector<Complex> z;
    for (std::size_t i = 0; i + 1 < noise.size(); i += 2) z.push_back({noise[i], noise[i + 1]});
    // Zero, a subnormal, huge parts and one-sided values.
    z.insert(z.begin(), {{0.0, 0.0}, {4.9e-324, 0.0}, {1e300, 1e-300}, {-3.0, 0.0}, {0.0, -2.5}});
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        for (const int n : {1, 3, 4, 5, 8, 41}) {
            SCOPED_TRACE(n);
            std::vector<double> out(static_cast<std::size_t>(n), -1.0);
            fftKernelsFor(path).magnitudes(reinterpret_cast<const double*>(z.data()), n, out.data());
            for (int k = 0; k < n; ++k) EXPECT_EQ(out[k], z[k].magnitude()) << k;
        }
    }
}

// The averaging kernel against the scalar expressions it replaces, to the bit, with one and with two
// averages, over lengths with and without a scalar tail.
TEST(FftPaths, CrossAveragesMatchTheScalarUpdateOnEveryPath) {
    const int most = 41;
    const auto a = qt::whiteNoise(4 * most, 21, 1.0), b = qt::whiteNoise(6 * most, 22, 1.0);
    std::vector<Complex> m(most), r(most), cross(most);
    std::vector<double> reference(most), measurement(most);
    for (int k = 0; k < most; ++k) {
        m[k] = {a[4 * k], a[4 * k + 1]}, r[k] = {a[4 * k + 2], a[4 * k + 3] * 1e3};
        reference[k] = std::abs(b[6 * k]), measurement[k] = std::abs(b[6 * k + 1]);
        cross[k] = {b[6 * k + 2], b[6 * k + 3]};
    }
    const auto expected = [&](double f, std::vector<double>& rp, std::vector<double>& mp, std::vector<Complex>& c,
                              int n) {
        for (int k = 0; k < n; ++k) {
            rp[k] = f * rp[k] + (1.0 - f) * r[k].squaredMagnitude();
            mp[k] = f * mp[k] + (1.0 - f) * m[k].squaredMagnitude();
            c[k] = c[k].scale(f) + (m[k] * r[k].conjugate()).scale(1.0 - f);
        }
    };
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        for (const int n : {1, 3, 4, 5, 8, most}) {
            SCOPED_TRACE(n);
            auto rp = reference, mp = measurement, rp2 = reference, mp2 = measurement;
            auto c = cross, c2 = cross;
            auto wantR = reference, wantM = measurement, wantR2 = reference, wantM2 = measurement;
            auto wantC = cross, wantC2 = cross;
            expected(0.9, wantR, wantM, wantC, n);
            expected(0.3, wantR2, wantM2, wantC2, n);
            const auto* md = reinterpret_cast<const double*>(m.data());
            const auto* rd = reinterpret_cast<const double*>(r.data());
            fftKernelsFor(path).crossAverages(md, rd, n, 0.9, rp.data(), mp.data(), reinterpret_cast<double*>(c.data()),
                                              0.3, rp2.data(), mp2.data(), reinterpret_cast<double*>(c2.data()));
            for (int k = 0; k < most; ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(rp[k], wantR[k]);
                EXPECT_EQ(mp[k], wantM[k]);
                EXPECT_EQ(c[k].re, wantC[k].re);
                EXPECT_EQ(c[k].im, wantC[k].im);
                EXPECT_EQ(rp2[k], wantR2[k]);
                EXPECT_EQ(mp2[k], wantM2[k]);
                EXPECT_EQ(c2[k].re, wantC2[k].re);
                EXPECT_EQ(c2[k].im, wantC2[k].im);
            }
            // One average alone leaves nothing else touched.
            auto rp1 = reference, mp1 = measurement;
            auto c1 = cross;
            fftKernelsFor(path).crossAverages(md, rd, n, 0.9, rp1.data(), mp1.data(), reinterpret_cast<double*>(c1.data()),
                                              0.0, nullptr, nullptr, nullptr);
            EXPECT_EQ(rp1, rp);
            EXPECT_EQ(mp1, mp);
            for (int k = 0; k < most; ++k) EXPECT_TRUE(c1[k].re == c[k].re && c1[k].im == c[k].im) << k;
        }
    }
}

// The lane sums equal each lane's scalar sum in order of its terms, to the bit, for both strides (one
// double or one complex value per band) and for no terms at all.
TEST(FftPaths, LaneSumsMatchTheOrderedScalarSumOnEveryPath) {
    const auto x = qt::whiteNoise(2 * 40 + kLaneSums, 31, 1e3);
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        for (const int stride : {1, 2}) {
            for (const int count : {0, 1, 7, 40}) {
                SCOPED_TRACE(stride * 100 + count);
                std::vector<double> sums(kLaneSums, -1.0);
                fftKernelsFor(path).laneSums(x.data(), stride, count, sums.data());
                for (int l = 0; l < kLaneSums; ++l) {
                    double want = 0.0;
                    for (int j = 0; j < count; ++j) want += x[stride * j + l];
                    EXPECT_EQ(sums[l], want) << l;
                }
            }
        }
    }
}

// The elementary functions of every path against long double over the ranges the analysis feeds them
// (angles of any quadrant, phases in radians, magnitudes and dB levels), in units in the last place.
// The baseline path calls the scalar functions (0.5); the vector ones reached 1.5 (atan2), 2.9 (sin, cos),
// 1.0 (log) and 1.0 (pow) here.
TEST(FftPaths, ElementaryFunctionsStayWithinFourUnitsInTheLastPlaceOnEveryPath) {
    constexpr int n = 4099;  // a short end
    const auto u = qt::whiteNoise(4 * n, 41, 1.0);
    std::vector<double> y(n), x(n), a(n), level(n), magnitude(n);
    for (int k = 0; k < n; ++k) {
        y[k] = u[4 * k] * std::pow(10.0, 3.0 * u[4 * k + 1]), x[k] = u[4 * k + 2] * std::pow(10.0, 3.0 * u[4 * k + 3]);
        a[k] = 4.0 * u[4 * k];
        level[k] = 12.0 * u[4 * k + 1];
        magnitude[k] = std::pow(10.0, 12.0 * u[4 * k + 2]) * std::abs(u[4 * k + 3]) + 1e-300;
    }
    // Signed zeros, both zero, the reduction's edge and magnitudes the vector code hands to the scalar one.
    const std::vector<std::pair<double, double>> edges{{0.0, -1.0}, {-0.0, -1.0}, {1.0, 0.0}, {-1.0, -0.0},
                                                      {0.0, 0.0},  {-0.0, -0.0}, {0.0, -0.0}, {0.41421356237309503, 1.0},
                                                      {1e308, -3e307}, {HUGE_VAL, 1.0}, {2.0, -HUGE_VAL}};
    for (std::size_t i = 0; i < edges.size(); ++i) y[i] = edges[i].first, x[i] = edges[i].second;
    a[0] = 0.0, level[0] = 0.0;
    const auto ulps = [](double got, long double want) {
        const double w = static_cast<double>(want);
        const double unit = std::nextafter(std::abs(w), HUGE_VAL) - std::abs(w);
        return static_cast<double>(std::abs(got - want) / unit);
    };
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        const FftKernels& k = fftKernelsFor(path);
        std::vector<double> out(n), s(n), c(n), interleaved(2 * n);
        for (int i = 0; i < n; ++i) interleaved[2 * i] = x[i], interleaved[2 * i + 1] = y[i];
        double worst[4] = {};
        k.angles(y.data(), x.data(), 1, n, out.data());
        for (int i = 0; i < n; ++i) {
            const long double want = std::atan2((long double)y[i], (long double)x[i]);
            worst[0] = std::max(worst[0], want == 0 ? (out[i] == 0 && std::signbit(out[i]) == std::signbit(y[i]) ? 0.0 : 99.0)
                                                    : ulps(out[i], want));
        }
        k.angles(interleaved.data() + 1, interleaved.data(), 2, n, s.data());
        EXPECT_EQ(s, out);
        s = a;
        k.sinCos(s.data(), n, s.data(), c.data());
        for (int i = 0; i < n; ++i) {
            worst[1] = std::max(worst[1], ulps(s[i], std::sin((long double)a[i])));
            worst[1] = std::max(worst[1], ulps(c[i], std::cos((long double)a[i])));
        }
        k.logarithms(magnitude.data(), n, out.data());
        for (int i = 0; i < n; ++i) worst[2] = std::max(worst[2], ulps(out[i], std::log((long double)magnitude[i])));
        k.powers(10.0, level.data(), n, out.data());
        for (int i = 0; i < n; ++i) worst[3] = std::max(worst[3], ulps(out[i], std::pow(10.0L, (long double)level[i])));
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            EXPECT_LE(worst[f], 4.0);
        }
        // Exact values where the analysis relies on them.
        k.logarithms(std::vector<double>{0.0, 1.0}.data(), 2, out.data());
        EXPECT_EQ(out[0], -HUGE_VAL);
        EXPECT_EQ(out[1], 0.0);
    }
}

namespace {
// Bits of a figure; every NaN reads as one, since optimisers may reorder operands and keep neither a NaN's sign nor its
// payload.
std::uint64_t bitsOf(double v) {
    return std::isnan(v) ? std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()) : std::bit_cast<std::uint64_t>(v);
}
}  // namespace

// The band loops' kernels against the scalar expressions they replace (Complex's division and product, the
// coherence's clamp, the averages), to the bit, over lengths with and without a scalar end and values at the
// edges: divisors at, below and above the floor, zeros, negative, huge, infinite and NaN values.
TEST(FftPaths, BandKernelsMatchTheScalarExpressionsOnEveryPath) {
    constexpr int most = 43;
    const auto u = qt::whiteNoise(8 * most, 51, 1.0);
    std::vector<Complex> a(most), b(most);
    std::vector<double> p(most), q(most), t(most);
    std::vector<int> lo(most), hi(most);
    for (int k = 0; k < most; ++k) {
        a[k] = {u[8 * k], u[8 * k + 1]}, b[k] = {u[8 * k + 2] * 1e-3, u[8 * k + 3]};
        p[k] = u[8 * k + 4] * 2e-6, q[k] = std::abs(u[8 * k + 5]) * 1e-5;
        lo[k] = (k * 7) % most, hi[k] = k % 5 ? (lo[k] + 1) % most : lo[k];
        t[k] = std::abs(u[8 * k + 6]) - std::floor(std::abs(u[8 * k + 6]));
    }
    const double inf = HUGE_VAL, nan = std::nan("");
    const std::vector<std::pair<Complex, Complex>> edges{
        {{1, 2}, {0, 0}},      {{1, 2}, {1e-6, 0}},  {{1, 2}, {0, 1.0000001e-6}}, {{0, 0}, {0, 0}},
        {{-3, 0}, {-0.0, 5}},  {{1e300, 1}, {1e-300, 1e-300}}, {{inf, 1}, {1, 1}},  {{1, nan}, {2, 2}},
        {{1, 1}, {inf, 0}},    {{1, 1}, {nan, 1}}};
    for (std::size_t e = 0; e < edges.size(); ++e) a[e] = edges[e].first, b[e] = edges[e].second;
    const std::vector<double> reals{0.0, -0.0, 1e-6, 1.0000001e-6, -2e-6, 1e300, inf, -inf, nan, 3.0};
    for (std::size_t e = 0; e < reals.size(); ++e) p[e + 3] = reals[e], q[e] = reals[reals.size() - 1 - e];
    // Every band of the first ones reads exactly the edge values.
    for (int k = 0; k < 13; ++k) lo[k] = hi[k] = k, t[k] = 0.5;
    const auto pos = [&](int k) { return BinPosition{lo[k], hi[k], t[k]}; };
    const auto* ad = reinterpret_cast<const double*>(a.data());
    const auto* bd = reinterpret_cast<const double*>(b.data());
    for (const FftPath path : supportedPaths()) {
        SCOPED_TRACE(static_cast<int>(path));
        const FftKernels& k = fftKernelsFor(path);
        for (const int n : {1, 3, 4, 5, 8, most}) {
            SCOPED_TRACE(n);
            std::vector<Complex> quotient(n), ratio(n), unit(n);
            std::vector<double> coherence(n, -1.0), scaled(n), divided(n), cosines(n, -1.0), sines(n, -1.0);
            k.bandQuotients(ad, bd, lo.data(), hi.data(), t.data(), n, reinterpret_cast<double*>(quotient.data()));
            k.bandRatios(ad, p.data(), lo.data(), hi.data(), t.data(), n, reinterpret_cast<double*>(ratio.data()));
            k.bandCoherences(ad, p.data(), q.data(), lo.data(), hi.data(), t.data(), n, coherence.data());
            const int counted = k.unitProducts(ad, bd, n, reinterpret_cast<double*>(unit.data()));
            const int zeros = k.unitParts(ad, n, cosines.data(), sines.data());
            std::vector<double> clamped(n), floored(n), powers(n), flooredOnly(n), scaledOrFloor(n);
            k.unitClamps(p.data(), n, clamped.data());
            k.flooredMagnitudes(ad, n, floored.data(), powers.data());
            k.flooredMagnitudes(ad, n, flooredOnly.data(), nullptr);
            k.scaledAboveMinusInfinity(p.data(), 3.5, -120.0, n, scaledOrFloor.data());
            k.scaledQuotients(p.data(), 180.0, std::numbers::pi, n, scaled.data());
            k.quotients(q.data(), p.data(), n, divided.data());
            int wantCounted = 0, wantZeros = 0;
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE(i);
                const Complex wantQuotient = safeDivide(interpolateComplexAt(a.data(), pos(i)), interpolateComplexAt(b.data(), pos(i)));
                const Complex c = interpolateComplexAt(a.data(), pos(i));
                const double pi = interpolateDoubleAt(p.data(), pos(i)), qi = interpolateDoubleAt(q.data(), pos(i));
                const Complex wantRatio = pi * pi >= 1e-12 ? c / Complex{pi, 0.0} : Complex{};
                double wantCoherence = 0.0;
                if (pi * qi > 1e-12) {
                    wantCoherence = c.squaredMagnitude() / (pi * qi);
                    wantCoherence = std::isfinite(wantCoherence) ? std::clamp(wantCoherence, 0.0, 1.0) : 0.0;
                }
                const Complex d = a[i] * b[i].conjugate();
                const double size = d.magnitude();
                const bool counts = size > 0.0 && std::isfinite(size);
                const Complex wantUnit = counts ? d.scale(1.0 / size) : Complex{};
                wantCounted += counts;
                const double aSize = a[i].magnitude();
                const bool aKept = aSize > 0.0 && std::isfinite(aSize);
                wantZeros += !aKept;
                EXPECT_EQ(bitsOf(cosines[i]), bitsOf(aKept ? a[i].re / aSize : 0.0));
                EXPECT_EQ(bitsOf(sines[i]), bitsOf(aKept ? a[i].im / aSize : 0.0));
                EXPECT_EQ(bitsOf(clamped[i]), bitsOf(std::clamp(p[i], 0.0, 1.0)));
                const double wantFloored = aSize > 1e-12 ? aSize : 0.0;
                EXPECT_EQ(bitsOf(floored[i]), bitsOf(wantFloored));
                EXPECT_EQ(bitsOf(flooredOnly[i]), bitsOf(wantFloored));
                EXPECT_EQ(bitsOf(powers[i]), bitsOf(wantFloored > 0.0 ? wantFloored * wantFloored : 1e-12));
                EXPECT_EQ(bitsOf(scaledOrFloor[i]), bitsOf(p[i] > -HUGE_VAL ? 3.5 * p[i] : -120.0));
                EXPECT_EQ(bitsOf(quotient[i].re), bitsOf(wantQuotient.re));
                EXPECT_EQ(bitsOf(quotient[i].im), bitsOf(wantQuotient.im));
                EXPECT_EQ(bitsOf(ratio[i].re), bitsOf(wantRatio.re));
                EXPECT_EQ(bitsOf(ratio[i].im), bitsOf(wantRatio.im));
                EXPECT_EQ(bitsOf(coherence[i]), bitsOf(wantCoherence));
                EXPECT_EQ(bitsOf(unit[i].re), bitsOf(wantUnit.re));
                EXPECT_EQ(bitsOf(unit[i].im), bitsOf(wantUnit.im));
                EXPECT_EQ(bitsOf(scaled[i]), bitsOf(p[i] * 180.0 / std::numbers::pi));
                EXPECT_EQ(bitsOf(divided[i]), bitsOf(q[i] / p[i]));
            }
            EXPECT_EQ(counted, wantCounted);
            EXPECT_EQ(zeros, wantZeros);
            for (const bool clamp : {false, true}) {
                SCOPED_TRACE(clamp);
                std::vector<double> state = q, x = p, out(n, -1.0);
                std::vector<double> wantState = q;
                k.exponentialSteps(0.3, state.data(), x.data(), n, clamp, out.data());
                for (int i = 0; i < n; ++i) {
                    double v = 0.3 * wantState[i] + (1.0 - 0.3) * p[i];
                    if (clamp) v = std::clamp(v, 0.0, 1.0);
                    EXPECT_EQ(bitsOf(state[i]), bitsOf(v)) << i;
                    EXPECT_EQ(bitsOf(out[i]), bitsOf(v)) << i;
                }
                for (int i = n; i < most; ++i) EXPECT_EQ(bitsOf(state[i]), bitsOf(q[i])) << i;
            }
        }
    }
}
