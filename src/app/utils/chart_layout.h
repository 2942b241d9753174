#pragma once

#include <vector>

namespace quorvalen {

// Heights of the two stacked charts, in logical pixels.
struct DualChartHeights {
    double magnitude = 0.0;
    double phase = 0.0;
};

// A magnitude axis range in dB, min <= max.
struct MagnitudeAxisRange {
    double min = -20.0;
    double max = 20.0;
    friend bool operator==(const MagnitudeAxisRange&, const MagnitudeAxisRange&) = default;
};

namespace chart_layout {
inline constexpr double kToolbarAllowanceShown = 76.0;
inline constexpr double kToolbarAllowanceHidden = 30.0;
inline constexpr double kMinimumUnifiedChartHeight = 220.0;
inline constexpr double kMinimumDualChartBudget = 380.0;
inline constexpr double kDualMagnitudeShare = 0.65;
inline constexpr double kMinChartHeightFraction = 0.45;
inline constexpr double kMaxChartHeightFraction = 1.0;
inline constexpr double kDefaultChartHeightFraction = 0.72;
inline constexpr double kMinWideChartsPaneFraction = 0.55;
inline constexpr double kMaxWideChartsPaneFraction = 0.82;
inline constexpr double kDefaultWideChartsPaneFraction = 0.7;
inline constexpr double kMagnitudeAxisLow = -100.0;
inline constexpr double kMagnitudeAxisHigh = 194.0;
inline constexpr double kMinimumAxisSpan = 3.0;
inline constexpr double kAxisStep = 0.5;
}  // namespace chart_layout

// Screen height less both insets, the toolbar allowance and the fixed 8 + 16; 0 when not positive.
double computeLandingChartViewportHeight(double toolbarAllowance, double bottomInset, double topInset,
                                         double screenHeight);
double normalizeViewportHeight(double height);
double minimumHeightForViewport(double minimum, double viewport);
double minimumUnifiedChartHeightForViewport(double viewport);
double minimumDualChartBudgetForViewport(double viewport);
double resolveUnifiedChartHeight(double fraction, double viewport);
double resolveDualChartBudgetHeight(double fraction, double viewport);
DualChartHeights resolveDualChartHeights(double fraction, double viewport);

double clampPreferredChartHeightFraction(double fraction);
double preferredChartHeightFractionFromLegacyPixels(double pixels);
double clampWideChartsPaneFraction(double fraction);

// The requested maximum first, then the requested minimum.
MagnitudeAxisRange clampMagnitudeAxisRange(double max, double min);
// A range of the span (dB) around the current centre, clamped; a span that is not a positive finite
// number keeps the current span, at least 3 dB.
MagnitudeAxisRange magnitudeAxisRangeFromPreset(const MagnitudeAxisRange& current, double spanDb);
// The 5th to 95th percentile of the finite values widened by 6 dB each way, clamped; the current
// range clamped when fewer than two values are finite.
MagnitudeAxisRange autoMagnitudeAxisRange(const std::vector<double>& magnitudesDb, const MagnitudeAxisRange& current);
// Linear interpolation between values sorted ascending at the fraction (clamped to 0..1); 0 without
// values.
double percentile(const std::vector<double>& sorted, double fraction);
// Nearest multiple of 0.5 dB, halves away from zero; 0 when not finite.
double roundDbToStep(double db);

}  // namespace quorvalen
