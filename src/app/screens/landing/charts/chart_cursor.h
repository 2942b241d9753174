#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quorvalen {

// One curve's values at the cursor, as the chart draws them.
struct ChartCursorCurve {
    // None for the live curve; the saved graph's name otherwise.
    std::optional<QString> label;
    QColor magnitudeColor;
    QColor phaseColor;
    bool showsMagnitude = false;
    bool showsPhase = false;
    std::optional<double> magnitudeDb;
    // Wrapped into (-180, 180].
    std::optional<double> phaseDeg;
    // The phase's height: on the magnitude axis in the unified chart, else phaseDeg.
    std::optional<double> phaseY;
};

struct ChartCursorCoherence {
    double value = 0.0;
    double y = 0.0;
    QColor color;
};

// The cursor of one chart: its frequency, where it stands and the values of every curve there.
struct ChartCursor {
    double frequencyHz = 0.0;
    double x = 0.0;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    // The live curve first, then the saved graphs in list order.
    std::vector<ChartCursorCurve> curves;
    std::optional<ChartCursorCoherence> coherence;

    // (x - minX) / (maxX - minX) clamped to 0..1; 0 for an empty range.
    double fraction() const;
};

// What a chart panel lays over its plot while the cursor has values there.
struct ChartCursorOverlayData {
    ChartCursor cursor;
    std::function<void()> onClose;
    // Distance of the read-out card from the top of the plot.
    double cardTop = 8.0;
};

}  // namespace quorvalen
