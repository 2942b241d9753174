#pragma once

#include <QWidget>

class QToolButton;

namespace quorvalen {

class AnalysisAppBarControls;
class AppScope;
class BrandedBackgroundShell;
class LandingChartRegion;
class LandingContent;
class LandingChartsRow;
class DelayControlsSidebar;
class DelaySection;
class SavedSnapshotsSidebar;
class LandingScreenState;
class LandingKeyboardShortcuts;
class LevelsSection;
class Navigator;

// The measurement lab: the top bar with the transport buttons and levels over the chart region.
// Owns its state, and through it the lab controller, for the whole life of the route.
class LandingScreen : public QWidget {
    Q_OBJECT
public:
    LandingScreen(AppScope& scope, Navigator& navigator, QWidget* parent = nullptr);
    ~LandingScreen() override;

    LandingScreenState& state() const { return *state_; }
    AnalysisAppBarControls* controls() const { return controls_; }
    LandingChartRegion* chartRegion() const { return chartRegion_; }
    LandingContent* landingContent() const { return landingContent_; }
    LandingChartsRow* chartsRow() const { return chartsRow_; }
    DelayControlsSidebar* delaySidebar() const { return delaySidebar_; }
    DelaySection* delaySection() const { return delaySection_; }
    SavedSnapshotsSidebar* savedSnapshotsSidebar() const { return savedSidebar_; }
    BrandedBackgroundShell* shell() const { return shell_; }
    LandingKeyboardShortcuts* shortcuts() const { return shortcuts_; }

    // Side, top and bottom paddings of the content for the top bar's visibility.
    static QMargins contentPadding(bool toolbarVisible);
    // Compact when the content width or the screen's shorter side is 600 or less.
    static bool isCompact(double contentWidth, double shortestSide);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void signInGuard();
    void attachDeviceProvider();
    void rebuild();
    void rebuildChartRegion();
    void rebuildLevels();
    void rebuildChartsRow();
    void rebuildDelaySection();
    bool compact() const;

    AppScope& scope_;
    Navigator& navigator_;
    LandingScreenState* state_;
    LevelsSection* levels_;
    AnalysisAppBarControls* controls_;
    QToolButton* settings_;
    QToolButton* hideToolbar_;
    QWidget* content_;
    LandingChartRegion* chartRegion_;
    LandingContent* landingContent_;
    LandingChartsRow* chartsRow_;
    DelayControlsSidebar* delaySidebar_;
    DelaySection* delaySection_;
    SavedSnapshotsSidebar* savedSidebar_;
    BrandedBackgroundShell* shell_;
    LandingKeyboardShortcuts* shortcuts_;
};

}  // namespace quorvalen
