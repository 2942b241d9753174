/*
 * Builds small, predictable chart inputs for the tests: a live frame, saved graphs on the same ten
 * bands, and a builder made from a state. A test usually changes a few fields of the frame, adds
 * graphs and passes the result to builderOf.
 */
#pragma once

#include <QColor>
#include <cmath>
#include <vector>

#include "screens/landing/charts/landing_chart_builder.h"
#include "services/saved_graph_snapshot.h"

namespace quorvalen::chart_fixtures {

// Ten bands from 20 Hz to 20 kHz.
inline std::vector<double> bands() { return {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}; }

// A running, settled transfer frame: magnitude 0..-9 dB, phase 0..-90°, coherence 0.9.
inline LandingChartState liveFrame() {
    LandingChartState s;
    s.isRunning = true;
    s.isSettled = true;
    s.isTransferMode = true;
    s.frequenciesHz = bands();
    // Values follow the band index, so a result tells which band was read: 1000 Hz is index 5,
    // hence -5 dB and -50°.
    for (std::size_t i = 0; i < s.frequenciesHz.size(); ++i) {
        s.magnitudeDb.push_back(-static_cast<double>(i));
        s.phaseDeg.push_back(-10.0 * static_cast<double>(i));
        s.coherence.push_back(0.9);
    }
    return s;
}

// Designated initializers must follow the declaration order, so reordering these fields breaks
// callers.
struct GraphOptions {
    QString name = "Graph";
    QColor color = QColor::fromRgba(0xFF336699);
    bool showMagnitude = true;
    bool showPhase = true;
    bool showUnified = true;
    bool visible = true;
    bool baked = false;
    bool withPhase = true;
};

// A saved graph on the same bands: magnitude -3 dB, phase 30°.
inline SavedGraphSnapshot graph(const GraphOptions& o = {}) {
    SavedGraphSnapshot::Fields f;
    f.name = o.name;
    f.frequenciesHz = bands();
    f.magnitudeDb.assign(f.frequenciesHz.size(), -3.0);
    // Otherwise the phase list stays empty, as in a graph saved without phase.
    if (o.withPhase) f.phaseDeg.assign(f.frequenciesHz.size(), 30.0);
    f.color = o.color;
    f.showMagnitude = o.showMagnitude;
    f.showPhase = o.showPhase;
    f.showUnified = o.showUnified;
    f.isVisible = o.visible;
    f.hasBakedDisplayProcessing = o.baked;
    return SavedGraphSnapshot(std::move(f));
}

// By default neither classification is present, which differs from passing an empty list.
inline LandingChartBuilder builderOf(LandingChartState state, std::optional<std::vector<CoherenceBand>> overlay = {},
                                     std::optional<std::vector<CoherenceBand>> blanking = {}) {
    return LandingChartBuilder::fromState(std::move(state), std::move(overlay), std::move(blanking));
}

}  // namespace quorvalen::chart_fixtures
