/*
 * Checks the pure layout arithmetic of the charts: heights from a viewport and a preferred
 * fraction, and magnitude axis ranges from requested, preset or measured values. The functions
 * keep no state between calls, so the tests compare results directly, with emphasis on limits and
 * on input that is not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/chart_layout.h"

using namespace quorvalen;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(ChartHeights, ViewportAndChartHeightsFollowTheFractionAndMinimums) {
    const double viewport = computeLandingChartViewportHeight(chart_layout::kToolbarAllowanceShown, 0, 0, 700);
    EXPECT_DOUBLE_EQ(viewport, 600.0);
    EXPECT_DOUBLE_EQ(resolveUnifiedChartHeight(1.0, viewport), 600.0);
    // The two charts share the 600 as 65 % and 35 %.
    const DualChartHeights dual = resolveDualChartHeights(1.0, viewport);
    EXPECT_DOUBLE_EQ(dual.magnitude, 390.0);
    EXPECT_DOUBLE_EQ(dual.phase, 210.0);

    // 0.45 * 300 = 135 is raised to the minimum of 220, but a minimum never exceeds the viewport,
    // so 150 stays 150 below.
    EXPECT_DOUBLE_EQ(resolveUnifiedChartHeight(0.45, 300), 220.0);
    EXPECT_DOUBLE_EQ(resolveDualChartBudgetHeight(0.45, 300), 300.0);
    EXPECT_DOUBLE_EQ(resolveUnifiedChartHeight(0.45, 150), 150.0);
    EXPECT_DOUBLE_EQ(computeLandingChartViewportHeight(76, 0, 0, 50), 0.0);
    EXPECT_DOUBLE_EQ(resolveUnifiedChartHeight(0.72, kNaN), 0.0);
    EXPECT_DOUBLE_EQ(resolveDualChartBudgetHeight(0.72, -5), 0.0);
}

TEST(ChartHeights, LegacyPixelsAndFractionsAreClamped) {
    // 440 px lands midway between the floor of 0.45 and 1.0.
    EXPECT_DOUBLE_EQ(preferredChartHeightFractionFromLegacyPixels(440), 0.725);
    EXPECT_DOUBLE_EQ(preferredChartHeightFractionFromLegacyPixels(200), 0.45);
    EXPECT_DOUBLE_EQ(preferredChartHeightFractionFromLegacyPixels(800), 1.0);
    EXPECT_DOUBLE_EQ(clampPreferredChartHeightFraction(0.1), 0.45);
    EXPECT_DOUBLE_EQ(clampWideChartsPaneFraction(0.9), 0.82);
    EXPECT_DOUBLE_EQ(clampWideChartsPaneFraction(0.2), 0.55);
}

TEST(MagnitudeAxis, RequestedRangesAreClampedToLimitsSpanAndSteps) {
    struct Case {
        // The request is given as max, min but the expectation as min, max.
        double max, min, expectedMin, expectedMax;
    };
    // A span below 3 dB is widened around its middle, then shifted inside -100 to 194: 1 and 0
    // become -1 to 2, and -99 and -100 become -101 to -98 and finally -100 to -97. Reversed limits
    // are swapped, and NaN becomes the outer limit of its side.
    const Case cases[] = {
        {20, -20, -20, 20},     {1, 0, -1, 2},          {-99, -100, -100, -97},    {200, 193, 191, 194},
        {10.26, -10.24, -10.0, 10.5}, {kNaN, 0, 0, 194}, {0, kNaN, -100, 0},       {-30, 30, -30, 30},
        {-200, -300, -100, -97}, {194, 194, 191, 194},
    };
    for (const Case& c : cases) {
        const MagnitudeAxisRange range = clampMagnitudeAxisRange(c.max, c.min);
        EXPECT_DOUBLE_EQ(range.min, c.expectedMin) << "max " << c.max << " min " << c.min;
        EXPECT_DOUBLE_EQ(range.max, c.expectedMax) << "max " << c.max << " min " << c.min;
        EXPECT_GE(range.max - range.min, 3.0);
    }
}

TEST(MagnitudeAxis, RoundsToHalfDecibelsAwayFromZero) {
    EXPECT_DOUBLE_EQ(roundDbToStep(0.25), 0.5);
    EXPECT_DOUBLE_EQ(roundDbToStep(-0.25), -0.5);
    EXPECT_DOUBLE_EQ(roundDbToStep(1.74), 1.5);
    EXPECT_DOUBLE_EQ(roundDbToStep(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_DOUBLE_EQ(roundDbToStep(kNaN), 0.0);
}

TEST(MagnitudeAxis, PresetsAndTheAutomaticRangeAreClampedToo) {
    const MagnitudeAxisRange current{-20, 20};
    EXPECT_EQ(magnitudeAxisRangeFromPreset(current, 12), (MagnitudeAxisRange{-6, 6}));
    EXPECT_EQ(magnitudeAxisRangeFromPreset(current, kNaN), current);
    // The preset is centred on 192, giving 172 to 212, and the top is cut at 194 without shifting
    // the bottom.
    EXPECT_EQ(magnitudeAxisRangeFromPreset({190, 194}, 40), (MagnitudeAxisRange{172, 194}));
    EXPECT_EQ(magnitudeAxisRangeFromPreset({5, 5}, -1), (MagnitudeAxisRange{3.5, 6.5}));

    std::vector<double> values;
    for (int i = 0; i <= 100; ++i) values.push_back(i - 50.0);  // -50..50: percentiles -45 and 45
    values.push_back(kNaN);
    EXPECT_EQ(autoMagnitudeAxisRange(values, current), (MagnitudeAxisRange{-51, 51}));
    // One finite value is not enough to measure, so the current range is used, itself put in order
    // and widened to 3 dB.
    EXPECT_EQ(autoMagnitudeAxisRange({3.0, kNaN}, {1, 0}), (MagnitudeAxisRange{-1, 2}));
}
