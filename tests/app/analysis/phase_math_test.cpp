/*
 * Pins down the transform, angle and level helpers with small inputs whose results can be worked
 * out by hand. The angle cases centre on the seam at 180 degrees, where ordinary averaging goes
 * wrong, and wrapDegrees is also used to compare a mean that may come out a full turn away. Other
 * cases fix what happens on empty, non-finite, mismatched or out-of-range input. No case depends
 * on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "utils/phase_math.h"

using namespace quorvalen;

TEST(PhaseMath, TransformRealSamplesPadsAndRefusesBadLengths) {
    for (const auto& c : transformRealSamples({1}, 4)) EXPECT_EQ(c, Complex(1, 0));
    // A one-sample delay turns bin k by -90 k degrees at length 4, which gives 1, -j, -1, j.
    const auto b = transformRealSamples({0, 1}, 4);
    const std::vector<Complex> expected{{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(b[k].re, expected[k].re, 1e-15);
        EXPECT_NEAR(b[k].im, expected[k].im, 1e-15);
    }
    const auto big = transformRealSamples({0, 1}, 16);
    EXPECT_NEAR(big[4].im, -1.0, 1e-15);  // e^(-j pi / 2)
    // Three samples do not fit in 2, 3 is not a power of two, and 0 is no length at all; the same
    // message covers them.
    for (auto [samples, n] : std::vector<std::pair<std::vector<double>, int>>{{{1, 2, 3}, 2}, {{1}, 3}, {{1}, 0}}) {
        try {
            transformRealSamples(samples, n);
            ADD_FAILURE() << n;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Transform length must be a power of two covering the samples.");
        }
    }
}

TEST(PhaseMath, AnalyticEnvelopeOfAToneIsFlat) {
    std::vector<double> x(256);
    // Exactly 16 cycles fit in 256 samples, so the tone has no leakage and its envelope stays at
    // the amplitude 0.7.
    for (int i = 0; i < 256; ++i) x[i] = 0.7 * std::cos(2.0 * std::numbers::pi * 16 * i / 256.0 + 0.3);
    for (double v : analyticEnvelope(x)) EXPECT_NEAR(v, 0.7, 1e-12);
    std::vector<double> re{1, 2, 3, 4}, im{0, 0, 0, 0};
    inverseFftInPlace(re, im);
    // The inverse divides by the length: (1 + 2 + 3 + 4) / 4 = 2.5. Sample 1 is (1 + 2j - 3 - 4j)
    // / 4 = -0.5 - 0.5j.
    EXPECT_NEAR(re[0], 2.5, 1e-15);
    EXPECT_NEAR(re[1], -0.5, 1e-15);
    EXPECT_NEAR(im[1], -0.5, 1e-15);
}

// The result lies in (-180, 180], so -180 becomes 180; input that is not finite gives 0.
TEST(PhaseMath, WrapDegrees) {
    const std::vector<std::pair<double, double>> cases{
        {190, -170}, {-190, 170}, {540, 180}, {180, 180}, {-180, 180}, {0, 0}, {-720, 0}, {359.5, -0.5}};
    for (auto [in, out] : cases) EXPECT_NEAR(wrapDegrees(in), out, 1e-12) << in;
    EXPECT_EQ(wrapDegrees(INFINITY), 0.0);
    EXPECT_EQ(wrapDegrees(NAN), 0.0);
}

TEST(PhaseMath, CircularMeanAndEmaStayOnTheCircle) {
    const auto m = circularMeanDegrees({350, 10}, {1, 1});
    // The mean may be reported near 0 or near 360, so it is wrapped before the comparison.
    EXPECT_NEAR(wrapDegrees(m.meanDegrees), 0.0, 1e-9);
    EXPECT_NEAR(m.resultantLength, std::cos(10 * std::numbers::pi / 180), 1e-12);
    EXPECT_EQ(m.totalWeight, 2.0);
    // Without any weight there is no direction, and the result is 0 instead of 0 / 0.
    const auto zero = circularMeanDegrees({10, 20}, {0, 0});
    EXPECT_EQ(zero.meanDegrees, 0.0);
    EXPECT_EQ(zero.resultantLength, 0.0);
    try {
        circularMeanDegrees({1, 2, 3}, {1, 1});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "circularMeanDegrees needs one weight per angle: 3 angles, 2 weights.");
    }
    // The running state is a cosine and a sine, not an angle. Halfway from 170 to -170 is then
    // 180, of either sign, where averaging the numbers would give 0.
    std::vector<double> c{std::cos(170 * std::numbers::pi / 180)}, s{std::sin(170 * std::numbers::pi / 180)};
    const auto out = circularEmaStep(c, s, {-170}, 0.5);
    EXPECT_NEAR(std::abs(out[0]), 180.0, 1e-9);
}

TEST(PhaseMath, LevelsInterpolationAndRepeatFrames) {
    // Powers 1 and 1e-10 average to about 0.5, which is -3.01 dB; a mean of the dB values would be
    // -50.
    EXPECT_NEAR(energyMeanDb({0, -100}), -3.0103, 1e-4);
    EXPECT_THROW(energyMeanDb({}), std::invalid_argument);
    const std::vector<Complex> bins{{0, 0}, {1, 1}, {2, 0}, {6, 4}};
    // A quarter of the way from (2, 0) to (6, 4): 2 + 0.25 * 4 = 3 and 0 + 0.25 * 4 = 1. Positions
    // beyond either end take the end bin.
    const Complex q = interpolateComplexAtBin(bins, 2.25);
    EXPECT_NEAR(q.re, 3.0, 1e-15);
    EXPECT_NEAR(q.im, 1.0, 1e-15);
    EXPECT_EQ(interpolateComplexAtBin(bins, -5), bins[0]);
    EXPECT_EQ(interpolateComplexAtBin(bins, 50), bins[3]);
    EXPECT_EQ(interpolateComplexAtBin(std::vector<Complex>{}, 1), Complex(0, 0));
    EXPECT_NEAR(repeatDeltaDbPerRelativeError, 9.800976915283368, 1e-12);
    EXPECT_NEAR(framesForRepeatDeltaDb(), 75.05, 0.01);
    EXPECT_EQ(toString(CoherenceBand::full), "CoherenceBand.full");
}
