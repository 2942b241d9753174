#pragma once

#include <optional>
#include <vector>

#include "screens/landing/charts/chart_cursor.h"
#include "screens/landing/charts/landing_chart_builder.h"
#include "widgets/line_chart.h"

namespace quorvalen {

class ChartCursorController;
class CoherenceBandTracker;
struct QuorvalenTheme;

// The lab's chart operations on its state.
namespace ChartActions {

// The builder of one rebuild: the overlay tracker classifies the coherence whenever there is one,
// then the blanking tracker while magnitude hiding is on in a transfer mode; the theme's plot
// colours replace the fallbacks when a theme is given.
LandingChartBuilder buildChartBuilder(LandingChartState state, CoherenceBandTracker& overlayTracker,
                                      CoherenceBandTracker& blankingTracker, bool hideMagnitudeLowCoherence,
                                      const QuorvalenTheme* theme);

// Arithmetic mean; none for an empty list.
std::optional<double> computeCoherenceMean(const std::vector<double>& coherence);
// None for none or a value that is not finite; the absolute value otherwise.
std::optional<double> normalizeDelaySeconds(std::optional<double> seconds);

// A touch at chart x (log10 Hz) moves the cursor to 10^x.
void onChartTouch(ChartCursorController& controller, const LineChartTouchEvent& event, std::optional<double> chartX);

// The overlay of one chart while the cursor has a frequency and that chart has values there.
std::optional<ChartCursorOverlayData> buildCursorOverlay(const LandingChartBuilder& builder,
                                                         ChartCursorController& controller,
                                                         LandingChartDisplayMode mode, double cardTop);

}  // namespace ChartActions
}  // namespace quorvalen
