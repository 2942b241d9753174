#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/landing/charts/landing_chart_builder.h"
#include "screens/landing/widgets/chart_panel.h"
#include "utils/analysis_config.h"
#include "utils/chart_layout.h"

class QLabel;

namespace quorvalen {

class ChartCursorController;
class ChartVisibilityToggleRow;
class CoherenceBandTracker;

struct LandingChartRegionInputs {
    LandingChartState state;
    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    bool showUnifiedChart = true;
    bool hideMagnitudeLowCoherence = false;
    double unifiedHeight = 0.0;
    DualChartHeights dualHeights;
    // Said over the chart while there is no valid live curve to draw.
    std::optional<QString> notice;
};

struct LandingChartRegionActions {
    // The magnitude axis gestures of the unified and magnitude panels.
    ChartPanelAxisActions axis;
    std::function<void()> onToggleMagnitude;
    std::function<void()> onToggleCoherence;
    std::function<void()> onTogglePhase;
};

// The lab's chart region: the unified panel with its toggle row, or the magnitude and phase
// panels, rebuilt from the state at each call; the cursor's overlays follow the cursor controller.
class LandingChartRegion : public QWidget {
    Q_OBJECT
public:
    LandingChartRegion(Scheduler& scheduler, CoherenceBandTracker& overlayTracker, CoherenceBandTracker& blankingTracker,
                       ChartCursorController& cursor, LandingChartRegionActions actions, QWidget* parent = nullptr);

    void rebuild(LandingChartRegionInputs inputs);

    // "mode:<mode>;mag:<bool>;phase:<bool>;coh:<bool>;smooth:<N>": a change gives a fresh chart.
    static QString unifiedSignature(const LandingChartRegionInputs& inputs);

    ChartPanel* unifiedPanel() const { return unified_; }
    ChartPanel* magnitudePanel() const { return magnitude_; }
    ChartPanel* phasePanel() const { return phase_; }
    ChartVisibilityToggleRow* toggleRow() const { return toggles_; }
    QLabel* notice() const { return notice_; }
    const std::optional<LandingChartBuilder>& builder() const { return builder_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshCursorOverlays();
    void placeNotice();

    CoherenceBandTracker& overlayTracker_;
    CoherenceBandTracker& blankingTracker_;
    ChartCursorController& cursor_;
    LandingChartRegionActions actions_;
    std::optional<LandingChartRegionInputs> inputs_;
    std::optional<LandingChartBuilder> builder_;
    ChartPanel* unified_;
    ChartPanel* magnitude_;
    ChartPanel* phase_;
    ChartVisibilityToggleRow* toggles_;
    QLabel* notice_;
};

}  // namespace quorvalen
