#pragma once

#include <QColor>
#include <optional>
#include <vector>

#include "screens/landing/charts/chart_cursor.h"
#include "screens/landing/charts/landing_chart_state.h"
#include "utils/coherence_band.h"
#include "widgets/line_chart_data.h"

namespace quorvalen {

// Turns the lab's state into the magnitude, phase and unified chart descriptions and answers the
// cursor's questions. A value made per rebuild; it keeps no state.
class LandingChartBuilder {
public:
    static constexpr double kMinFrequencyHz = 20.0;
    static constexpr double kMaxFrequencyHz = 20000.0;
    static const QColor kCoherenceColor;
    static const QColor kCoherenceCursorColor;

    // The plot colours without a theme.
    static const QColor kFallbackBackground;
    static const QColor kFallbackGrid;
    static const QColor kFallbackZeroLine;

    static LandingChartBuilder fromState(LandingChartState state, std::optional<std::vector<CoherenceBand>> overlayBands,
                                         std::optional<std::vector<CoherenceBand>> blankingBands);

    const LandingChartState& state() const { return state_; }
    const std::optional<std::vector<CoherenceBand>>& overlayBands() const { return overlayBands_; }
    const std::optional<std::vector<CoherenceBand>>& blankingBands() const { return blankingBands_; }

    QColor backgroundColor = kFallbackBackground;
    QColor gridColor = kFallbackGrid;
    QColor zeroLineColor = kFallbackZeroLine;

    LineChartData buildMagnitudeChartData() const;
    LineChartData buildPhaseChartData() const;
    LineChartData buildUnifiedChartData() const;
    LineChartData buildChartData(LandingChartDisplayMode mode) const;

    double mapPhaseToMagnitudeAxis(double degrees) const;
    double mapCoherenceToMagnitudeAxis(double coherence) const;

    bool isSnapshotShownInMode(const SavedGraphSnapshot& graph, LandingChartDisplayMode mode) const;
    // None when no curve and no coherence takes part at that frequency.
    std::optional<ChartCursor> buildCursor(LandingChartDisplayMode mode, double frequencyHz) const;

    // A pale colour on a light plot drawn with its lightness lowered to at most 0.45.
    QColor contrastColor(const QColor& color) const;
    static double relativeLuminance(const QColor& color);

    // A saved graph's curves as drawn: stored, or smoothed now with the current smoothing.
    struct DisplayValues {
        std::vector<double> magnitudeDb;
        std::vector<double> phaseDeg;
    };
    DisplayValues displayValues(const SavedGraphSnapshot& graph) const;

    // Phase as straight pieces cut at the gaps and at every ±180° wrap, each wrap drawn to the edge
    // and continued from the opposite edge at the same interpolated x.
    std::vector<LineChartSeries> phaseTrace(const std::vector<double>& frequenciesHz, const std::vector<double>& phaseDeg,
                                            const std::optional<std::vector<CoherenceBand>>& bands, bool mapToMagnitude,
                                            const QColor& color) const;

    // The band nearest to the frequency on the log axis; none outside the bands' range.
    static std::optional<std::size_t> cursorBin(const std::vector<double>& frequenciesHz, double frequencyHz);
    // The value at a band when it is drawn and a neighbour is drawn too (a lone point draws no line).
    static std::optional<double> drawnValueAt(const std::vector<double>& values, std::size_t index,
                                              const std::optional<std::vector<CoherenceBand>>& bands);

private:
    LineChartData frame(double minY, double maxY, std::optional<double> horizontalInterval, bool zeroLine) const;
    std::vector<QPointF> magnitudePoints(const std::vector<double>& frequenciesHz, const std::vector<double>& valuesDb,
                                         const std::optional<std::vector<CoherenceBand>>& bands) const;
    LineChartSeries liveMagnitudeSeries(const QColor& color) const;
    LineChartSeries curveSeries(std::vector<QPointF> points, const QColor& color, double width) const;
    std::optional<ChartCursorCurve> liveCursorCurve(LandingChartDisplayMode mode, double frequencyHz) const;
    std::optional<ChartCursorCurve> savedCursorCurve(const SavedGraphSnapshot& graph, std::size_t index,
                                                     LandingChartDisplayMode mode, double frequencyHz) const;
    std::optional<ChartCursorCoherence> cursorCoherence(LandingChartDisplayMode mode, double frequencyHz) const;
    const DisplayValues& cachedDisplayValues(std::size_t index) const;
    bool isLive() const { return state_.isRunning && state_.isSettled; }
    bool phaseOn() const { return state_.isTransferMode && state_.showPhase; }

    LandingChartState state_;
    std::optional<std::vector<CoherenceBand>> overlayBands_;
    std::optional<std::vector<CoherenceBand>> blankingBands_;
    // Smoothing at drawing time is done once per graph and builder.
    mutable std::vector<std::optional<DisplayValues>> displayCache_;
};

}  // namespace quorvalen
