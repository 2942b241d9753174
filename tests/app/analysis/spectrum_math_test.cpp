/*
 * Tests the path from samples to a transfer function: configuration values, complex arithmetic,
 * the FFT, windowed block spectra, the band grid and the guarded division of cross spectrum by
 * power. The FFT is compared with a direct transform at small sizes, and by round trip and energy
 * at large ones, where the direct sum would be too slow. Block spectra are then compared with each
 * other, whether the samples lie in a row or in a ring. Tests that need noise take it from
 * whiteNoise, and no test relies on another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "test_signals.h"
#include "utils/analysis_config.h"
#include "utils/fft.h"
#include "utils/phase_math.h"
#include "utils/spectrum_math.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

TEST(AnalysisConfig, NormalizesSizesAndComputesTheSmoothingFactor) {
    EXPECT_EQ(AnalysisFftConfig::normalize(4096), 4096);
    // An unsupported size falls back to 8192; it is not rounded to the nearest supported size,
    // which would be 4096 here.
    EXPECT_EQ(AnalysisFftConfig::normalize(3000), 8192);
    EXPECT_EQ(AnalysisFftConfig::normalize(std::nullopt), 8192);
    EXPECT_TRUE(AnalysisFftConfig::isSupported(2048));
    EXPECT_FALSE(AnalysisFftConfig::isSupported(1024));
    // The hop lasts 4096 / 48000 = 0.0853 s, and exp(-0.0853 / 0.5) = 0.8431.
    EXPECT_NEAR(AnalysisConfig::computeEmaAlpha(4096.0 / 48000.0, 0.5), 0.8431, 5e-5);
    EXPECT_EQ(AnalysisConfig::computeEmaAlpha(0.1, 0.0), 0.0);
    // A zero hop is a special case: the exponential alone would give 1, not 0.
    EXPECT_EQ(AnalysisConfig::computeEmaAlpha(0.0, 0.5), 0.0);
    EXPECT_EQ(AnalysisConfig::computeEmaAlpha(0.1, -1.0), 0.0);
    EXPECT_EQ(toString(AnalysisMode::tfDual), "AnalysisMode.tfDual");
    EXPECT_EQ(landingAnalysisModeFromName("rtaSimple"), LandingAnalysisMode::rtaSimple);
    // An unknown name gives an empty optional and no default mode.
    EXPECT_EQ(landingAnalysisModeFromName("other"), std::nullopt);
}

TEST(Complex, ArithmeticAndGuardedDivision) {
    const Complex a{1, 2}, b{3, -1};
    EXPECT_EQ(a * b, (Complex{5, 5}));
    EXPECT_EQ(a + b, (Complex{4, 1}));
    EXPECT_EQ(a - b, (Complex{-2, 3}));
    const Complex q = (a * b) / b;
    EXPECT_NEAR(q.re, 1, 1e-12);
    EXPECT_NEAR(q.im, 2, 1e-12);
    EXPECT_EQ(Complex(1, 1) / Complex(0, 0), Complex(0, 0));
    // The divisor is not zero but too small to give a meaningful quotient, so the result is 0.
    EXPECT_EQ(safeDivide({1, 1}, {1e-7, 0}), Complex(0, 0));
    EXPECT_NEAR(Complex(0, 1).phaseDegrees(), 90.0, 1e-12);
    const Complex p = Complex::polarDegrees(2.0, 180.0);
    EXPECT_NEAR(p.re, -2.0, 1e-12);
    EXPECT_NEAR(p.magnitude(), 2.0, 1e-12);
}

TEST(Fft, SmallKnownTransforms) {
    // An impulse at sample 0 has the same value in every bin.
    for (const Complex& c : performFFT({1, 0, 0, 0})) EXPECT_EQ(c, Complex(1, 0));
    const auto ones = performFFT({1, 1, 1, 1});
    EXPECT_EQ(ones[0], Complex(4, 0));
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(ones[k].magnitude(), 0.0, 1e-15);
    // Length 1 is a valid transform that returns its sample.
    EXPECT_EQ(performFFT({5}), (std::vector<Complex>{{5, 0}}));
}

// Every size the system uses, real and complex paths, against a direct DFT, and back.
TEST(Fft, MatchesDirectTransformAndInvertsAtEverySize) {
    for (int n : {2, 4, 8, 16, 64, 256, 1024}) {
        SCOPED_TRACE(n);
        const auto x = qt::whiteNoise(n, n, 1.0);
        const auto fast = performFFT(x);
        std::vector<Complex> complexIn(n);
        // The imaginary part is the same noise in another order: 7 is odd, so i * 7 modulo a power
        // of two visits each index once. At n = 8, index 1 takes x[7].
        for (int i = 0; i < n; ++i) complexIn[i] = {x[i], x[(i * 7) % n]};
        const auto fastComplex = performFFTComplex(complexIn);
        double worst = 0, worstComplex = 0;
        for (int k = 0; k < n; ++k) {
            std::complex<double> s, sc;
            for (int t = 0; t < n; ++t) {
                // The negative exponent fixes the sign convention of the forward transform; a
                // conjugated result would fail.
                const auto w = std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
                s += x[t] * w;
                sc += std::complex<double>(complexIn[t].re, complexIn[t].im) * w;
            }
            worst = std::max(worst, std::abs(s - std::complex<double>(fast[k].re, fast[k].im)));
            worstComplex = std::max(worstComplex, std::abs(sc - std::complex<double>(fastComplex[k].re, fastComplex[k].im)));
        }
        // The bound grows with n because each bin sums n rounded products.
        EXPECT_LT(worst, 1e-9 * n);
        EXPECT_LT(worstComplex, 1e-9 * n);
        // The inverse carries the whole 1/n scale, so the forward result goes in as it is.
        const auto back = inverseFft(fastComplex);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(back[i].re, complexIn[i].re, 1e-12);
            EXPECT_NEAR(back[i].im, complexIn[i].im, 1e-12);
        }
    }
    for (int n : {2048, 65536}) {  // large sizes: round trip and Parseval
        const auto x = qt::whiteNoise(n, 3, 1.0);
        const auto X = performFFT(x);
        double e = 0, eX = 0;
        for (int i = 0; i < n; ++i) e += x[i] * x[i], eX += X[i].squaredMagnitude();
        // Parseval: the squared magnitudes over all n bins, divided by n, equal the energy of the
        // samples. This catches a scale error that the inverse could cancel in the round trip.
        EXPECT_NEAR(eX / n, e, 1e-9 * e);
        const auto back = inverseFft(X);
        for (int i = 0; i < n; i += 97) EXPECT_NEAR(back[i].re, x[i], 1e-12);
    }
}

TEST(SpectrumMath, WindowHalfSpectrumMagnitudeAndInterpolation) {
    const auto w = applyWindow({1, 1, 1, 1});
    // The window is a symmetric Hann, zero at both ends: 0.5 * (1 - cos(2 pi / 3)) = 0.75 at index
    // 1 of 4.
    EXPECT_NEAR(w[0], 0.0, 1e-15);
    EXPECT_NEAR(w[1], 0.75, 1e-15);
    EXPECT_NEAR(w[2], 0.75, 1e-15);
    EXPECT_NEAR(w[3], 0.0, 1e-15);

    // A sine on bin 64 of 1024: the half spectrum peaks there.
    std::vector<double> x(2048);
    // A whole number of cycles fits in the block, so the peak falls on a bin. The sine repeats
    // every 16 samples, so blocks that start on a multiple of 16 hold the same values.
    for (int i = 0; i < 2048; ++i) x[i] = std::sin(2.0 * std::numbers::pi * 64 * i / 1024.0);
    const auto half = computeComplexSpectrum(x, 1024);
    // Only bins 0 to 511 are returned; the bin at half the sample rate, 512, is left out.
    ASSERT_EQ(half.size(), 512u);
    int peak = 0;
    for (int k = 0; k < 512; ++k)
        if (half[k].magnitude() > half[peak].magnitude()) peak = k;
    EXPECT_EQ(peak, 64);
    BlockSpectrum block(1024);
    std::vector<Complex> out(512);
    block.compute(x.data(), out.data());
    for (int k = 0; k < 512; ++k) EXPECT_NEAR((out[k] - half[k]).magnitude(), 0.0, 1e-9);
    // The same block held in a ring whose oldest sample is at 300.
    std::vector<double> ring(1024);
    // x[0] goes to slot 300 and x[724] wraps to slot 0, so the newest sample ends up at 299.
    for (int i = 0; i < 1024; ++i) ring[(300 + i) % 1024] = x[i];
    std::vector<Complex> fromRing(512);
    block.computeRing(ring.data(), 300, fromRing.data());
    // Equality is exact because the ring holds the same samples in time order; windowing by slot
    // instead of by age would change the result.
    for (int k = 0; k < 512; ++k) EXPECT_EQ(fromRing[k], out[k]);
    block.computeRing(x.data(), 0, fromRing.data());
    for (int k = 0; k < 512; ++k) EXPECT_EQ(fromRing[k], out[k]);
    // The input is taken as a full spectrum, so 8 bins give 4 magnitudes.
    EXPECT_EQ(computeMagnitude(std::vector<Complex>(8, {3, 4})).size(), 4u);
    EXPECT_EQ(computeMagnitude(std::vector<Complex>(8, {3, 4}))[0], 5.0);

    EXPECT_EQ(interpolateDoubleAtBin({1, 3}, 0.5), 2.0);
    EXPECT_EQ(interpolateDoubleAtBin({1, 3}, 5.0), 3.0);
    EXPECT_EQ(interpolateDoubleAtBin({1, 3}, -1.0), 1.0);
    EXPECT_EQ(interpolateDoubleAtBin(std::vector<double>{}, 1.0), 0.0);
}

TEST(SpectrumMath, BandGridFollowsTheCaptureRate) {
    const auto bands = buildLogFrequencyBands(bandGridTop(48000));
    ASSERT_EQ(bands.size(), 1200u);
    EXPECT_NEAR(bands.front(), 20.0, 1e-9);
    EXPECT_NEAR(bands.back(), 20000.0, 1e-7);
    EXPECT_TRUE(std::is_sorted(bands.begin(), bands.end()));
    // Half of 44100 is above 20000, so the top stays at 20000. For 32000 it is 15999, just below
    // half the rate.
    EXPECT_EQ(bandGridTop(44100), 20000.0);
    EXPECT_EQ(bandGridTop(32000), 15999.0);
    EXPECT_NEAR(buildLogFrequencyBands(15999).back(), 15999.0, 1e-7);
}

TEST(SpectrumMath, HermitianSpectrumInvertsToRealAndTransferHalfSpectrumGuardsPower) {
    const auto x = qt::whiteNoise(64, 9, 1.0);
    const auto full = performFFT(x);
    const std::vector<Complex> half(full.begin(), full.begin() + 32);
    // Bin 64 - k is the conjugate of bin k, so bin 63 mirrors bin 1. Bin 32 is not part of the
    // half spectrum and is set to 0, so the inverse is real but need not equal x; only the
    // imaginary part is checked.
    const auto rebuilt = buildHermitianSpectrum(half, 64);
    EXPECT_EQ(rebuilt[32], Complex(0, 0));
    EXPECT_EQ(rebuilt[63], half[1].conjugate());
    for (const auto& v : inverseFft(rebuilt)) EXPECT_NEAR(v.im, 0.0, 1e-12);

    // The result has the length of the shorter input, so the power 4.0 is not used. Bin 0 is (4 +
    // 2j) / 2 = 2 + j; the power 1e-7 in bin 1 is too small to divide by and gives 0.
    const auto h = buildTransferFunctionHalfSpectrum({2.0, 1e-7, 4.0}, {{4, 2}, {1, 1}});
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], Complex(2, 1));
    EXPECT_EQ(h[1], Complex(0, 0));
}
