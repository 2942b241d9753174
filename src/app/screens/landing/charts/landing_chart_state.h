#pragma once

#include <QColor>
#include <string>
#include <vector>

#include "services/saved_graph_snapshot.h"

namespace quorvalen {

// Which lab chart a description or cursor is for.
enum class LandingChartDisplayMode { magnitude, phase, unified };
std::string toString(LandingChartDisplayMode mode);

// Everything the chart builder reads, taken from the lab screen state at each rebuild.
struct LandingChartState {
    bool isRunning = false;
    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;
    std::vector<double> phaseDeg;
    std::vector<double> coherence;
    bool isTransferMode = true;
    std::vector<SavedGraphSnapshot> savedGraphs;
    double axisMinDb = -20.0;
    double axisMaxDb = 20.0;
    bool showCoherence = true;
    bool showMagnitude = true;
    bool showPhase = true;
    // A transfer frame after ten averaging updates since the last reset; a simple-RTA frame always.
    bool isSettled = false;
    QColor magnitudeColor = QColor::fromRgba(0xFFFF8C00);
    QColor phaseColor = QColor::fromRgba(0xFF00E5FF);
    // 1/N-octave smoothing N; 0 is off.
    int smoothingDivisions = 0;
};

}  // namespace quorvalen
