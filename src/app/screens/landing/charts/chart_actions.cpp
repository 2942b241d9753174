/*
 * Joins the chart state, the coherence trackers and the cursor controller. One function turns a
 * state into a LandingChartBuilder; two others turn a touch into a cursor frequency and that
 * frequency into the overlay of one chart. Two numeric helpers stand apart, and nothing is kept
 * here between calls.
 */
#include "screens/landing/charts/chart_actions.h"

#include <QPointer>
#include <cmath>
#include <numeric>

#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/coherence_band_tracker.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::ChartActions {

LandingChartBuilder buildChartBuilder(LandingChartState state, CoherenceBandTracker& overlayTracker,
                                      CoherenceBandTracker& blankingTracker, bool hideMagnitudeLowCoherence,
                                      const QuorvalenTheme* theme) {
    // Both lists must be computed before state is moved into the builder below. A list left unset
    // blanks nothing, so without blanking bands the live magnitude curve has no coherence gaps.
    std::optional<std::vector<CoherenceBand>> overlay;
    std::optional<std::vector<CoherenceBand>> blanking;
    if (!state.coherence.empty()) {
        overlay = overlayTracker.classify(state.coherence);
        if (hideMagnitudeLowCoherence && state.isTransferMode) blanking = blankingTracker.classify(state.coherence);
    }
    LandingChartBuilder builder = LandingChartBuilder::fromState(std::move(state), std::move(overlay), std::move(blanking));
    if (theme) {
        builder.backgroundColor = theme->plate;
        builder.gridColor = theme->plateLine;
        builder.zeroLineColor = theme->plateFrame;
    }
    return builder;
}

std::optional<double> computeCoherenceMean(const std::vector<double>& coherence) {
    if (coherence.empty()) return std::nullopt;
    // The 0.0 start value keeps the sum in double; an int 0 would truncate each partial sum.
    return std::accumulate(coherence.begin(), coherence.end(), 0.0) / static_cast<double>(coherence.size());
}

std::optional<double> normalizeDelaySeconds(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return std::abs(*seconds);
}

void onChartTouch(ChartCursorController& controller, const LineChartTouchEvent& event, std::optional<double> chartX) {
    std::optional<double> frequency;
    // An x of 3 gives 1000 Hz. Without an x the event is still passed on, because the controller
    // needs its kind to open or end the touch.
    if (chartX) frequency = std::pow(10.0, *chartX);
    controller.handleTouch(event.kind, frequency);
}

std::optional<ChartCursorOverlayData> buildCursorOverlay(const LandingChartBuilder& builder,
                                                         ChartCursorController& controller,
                                                         LandingChartDisplayMode mode, double cardTop) {
    const auto frequency = controller.frequencyHz();
    if (!frequency) return std::nullopt;
    auto cursor = builder.buildCursor(mode, *frequency);
    if (!cursor) return std::nullopt;
    // The callback may outlive the controller; QPointer turns null when the QObject is destroyed,
    // so a late close does nothing.
    QPointer<ChartCursorController> target(&controller);
    return ChartCursorOverlayData{std::move(*cursor), [target] {
                                      if (target) target->close();
                                  },
                                  cardTop};
}

}  // namespace quorvalen::ChartActions
