/*
 * Turns screen sizes and stored fractions into chart heights, and magnitudes into a usable dB
 * axis. Heights pass through normalizeViewportHeight first, so an unusable viewport becomes 0 and
 * the charts shrink to nothing instead of going negative. The preset and automatic axis ranges
 * both end in clampMagnitudeAxisRange, which alone enforces the limits, the minimum span and the
 * half-dB grid. The functions keep no state.
 */
#include "utils/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvalen {

using namespace chart_layout;

namespace {

// The upper bound wins if the bounds cross. NaN passes straight through, which is why callers test
// for it beforehand.
double clampTo(double value, double low, double high) { return std::min(std::max(value, low), high); }

double clampAxisEnd(double db) { return clampTo(db, kMagnitudeAxisLow, kMagnitudeAxisHigh); }

}  // namespace

double computeLandingChartViewportHeight(double toolbarAllowance, double bottomInset, double topInset,
                                         double screenHeight) {
    const double height = screenHeight - topInset - bottomInset - toolbarAllowance - 8.0 - 16.0;
    return normalizeViewportHeight(height);
}

double normalizeViewportHeight(double height) { return std::isfinite(height) && height > 0.0 ? height : 0.0; }

double minimumHeightForViewport(double minimum, double viewport) {
    const double normalized = normalizeViewportHeight(viewport);
    // The minimum gives way to a small viewport: 380 in a viewport of 300 becomes 300. This keeps
    // the lower bound of the resolve functions from exceeding their upper one.
    return normalized == 0.0 ? 0.0 : std::min(minimum, normalized);
}

double minimumUnifiedChartHeightForViewport(double viewport) {
    return minimumHeightForViewport(kMinimumUnifiedChartHeight, viewport);
}

double minimumDualChartBudgetForViewport(double viewport) {
    return minimumHeightForViewport(kMinimumDualChartBudget, viewport);
}

double resolveUnifiedChartHeight(double fraction, double viewport) {
    const double height = normalizeViewportHeight(viewport);
    // At fraction 0.45 a viewport of 400 gives 180, raised to the minimum of 220; a viewport of
    // 200 gives 200, its whole height.
    return clampTo(clampPreferredChartHeightFraction(fraction) * height, minimumUnifiedChartHeightForViewport(height),
                   height);
}

double resolveDualChartBudgetHeight(double fraction, double viewport) {
    const double height = normalizeViewportHeight(viewport);
    return clampTo(clampPreferredChartHeightFraction(fraction) * height, minimumDualChartBudgetForViewport(height),
                   height);
}

DualChartHeights resolveDualChartHeights(double fraction, double viewport) {
    const double budget = resolveDualChartBudgetHeight(fraction, viewport);
    // A viewport of 1000 at 0.72 gives a budget of 720, split into 468 and 252.
    return {budget * kDualMagnitudeShare, budget * (1.0 - kDualMagnitudeShare)};
}

double clampPreferredChartHeightFraction(double fraction) {
    if (std::isnan(fraction)) return kDefaultChartHeightFraction;
    return clampTo(fraction, kMinChartHeightFraction, kMaxChartHeightFraction);
}

double preferredChartHeightFractionFromLegacyPixels(double pixels) {
    if (std::isnan(pixels)) return kMinChartHeightFraction;
    // Maps 260 to 620 pixels linearly onto the fractions 0.45 to 1: 440 pixels is a share of 0.5
    // and gives 0.725.
    const double share = clampTo((pixels - 260.0) / 360.0, 0.0, 1.0);
    return clampPreferredChartHeightFraction(share * (1.0 - kMinChartHeightFraction) + kMinChartHeightFraction);
}

double clampWideChartsPaneFraction(double fraction) {
    if (std::isnan(fraction)) return kDefaultWideChartsPaneFraction;
    return clampTo(fraction, kMinWideChartsPaneFraction, kMaxWideChartsPaneFraction);
}

double roundDbToStep(double db) {
    if (!std::isfinite(db)) return 0.0;
    return std::round(db / kAxisStep) * kAxisStep;  // std::round takes halves away from zero
}

MagnitudeAxisRange clampMagnitudeAxisRange(double max, double min) {
    // An end that is not finite falls back to the limit of its own side, whatever its sign.
    if (!std::isfinite(min)) min = kMagnitudeAxisLow;
    if (!std::isfinite(max)) max = kMagnitudeAxisHigh;
    min = clampAxisEnd(min);
    max = clampAxisEnd(max);
    if (min > max) std::swap(min, max);
    if (max - min < kMinimumAxisSpan) {
        // Too narrow a range grows around its centre, then slides back inside the limits: 10 to 10
        // becomes 8.5 to 11.5, while 194 to 194 becomes 191 to 194.
        const double centre = (min + max) / 2.0;
        min = centre - kMinimumAxisSpan / 2.0;
        max = centre + kMinimumAxisSpan / 2.0;
        if (min < kMagnitudeAxisLow) {
            min = kMagnitudeAxisLow;
            max = kMagnitudeAxisLow + kMinimumAxisSpan;
        }
        if (max > kMagnitudeAxisHigh) {
            max = kMagnitudeAxisHigh;
            min = kMagnitudeAxisHigh - kMinimumAxisSpan;
        }
    }
    // Puts both ends on the grid: -7.3 and 20.2 become -7.5 and 20.
    min = clampAxisEnd(roundDbToStep(clampAxisEnd(min)));
    max = clampAxisEnd(roundDbToStep(clampAxisEnd(max)));
    // The ends were rounded separately, so the span is checked again. The top moves first, and the
    // bottom only when the upper limit stops the top.
    if (max - min < kMinimumAxisSpan) {
        max = clampAxisEnd(min + kMinimumAxisSpan);
        if (max - min < kMinimumAxisSpan) min = clampAxisEnd(max - kMinimumAxisSpan);
    }
    if (max < min) std::swap(min, max);
    return {min, max};
}

MagnitudeAxisRange magnitudeAxisRangeFromPreset(const MagnitudeAxisRange& current, double spanDb) {
    double span = spanDb;
    if (!std::isfinite(span) || span <= 0.0) span = std::max(current.max - current.min, kMinimumAxisSpan);
    const double centre = (current.min + current.max) / 2.0;
    return clampMagnitudeAxisRange(centre + span / 2.0, centre - span / 2.0);
}

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0.0;
    if (sorted.size() == 1) return sorted.front();
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // With four values and a fraction of 0.5 the position is 1.5, halfway between the second and
    // third values.
    const double position = f * static_cast<double>(sorted.size() - 1);
    const auto lower = static_cast<std::size_t>(std::floor(position));
    const auto upper = static_cast<std::size_t>(std::ceil(position));
    if (lower == upper) return sorted[lower];
    return sorted[lower] + (sorted[upper] - sorted[lower]) * (position - static_cast<double>(lower));
}

MagnitudeAxisRange autoMagnitudeAxisRange(const std::vector<double>& magnitudesDb, const MagnitudeAxisRange& current) {
    std::vector<double> values;
    values.reserve(magnitudesDb.size());
    // NaN would break the ordering std::sort relies on, so values that are not finite are dropped
    // before sorting.
    for (double v : magnitudesDb)
        if (std::isfinite(v)) values.push_back(v);
    if (values.size() < 2) return clampMagnitudeAxisRange(current.max, current.min);
    std::sort(values.begin(), values.end());
    // For the 21 values 0, 1 up to 20 the percentiles are 19 and 1, giving a range of -5 to 25. A
    // few extreme values in a long list therefore do not stretch the axis.
    return clampMagnitudeAxisRange(percentile(values, 0.95) + 6.0, percentile(values, 0.05) - 6.0);
}

}  // namespace quorvalen
