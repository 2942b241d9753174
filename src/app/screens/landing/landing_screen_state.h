#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/charts/landing_chart_state.h"
#include "screens/landing/coherence_band_tracker.h"
#include "screens/landing/landing_controller.h"
#include "services/landing_settings_service.h"
#include "services/snapshot_file_service.h"
#include "services/snapshot_storage_service.h"
#include "utils/analysis_config.h"

namespace quorvalen {

class AudioDeviceProvider;
class KeepScreenAwake;

// Everything the lab screen shows, and the lab controller for the whole life of the screen.
// UI thread only. The two tick signals rebuild the chart and the levels regions alone; every
// other change goes through safeSetState, which rebuilds the screen while it is mounted.
class LandingScreenState : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Scheduler* scheduler = nullptr;
        PreferenceStore* preferences = nullptr;
        // The app-wide device catalogue; null without an audio device service.
        AudioDeviceProvider* devices = nullptr;
        std::shared_ptr<KeepScreenAwake> keepAwake;
        // Where the saved graphs are kept; none keeps them in memory only.
        QString documentsDirectory;
        LandingController::Dependencies controller;
        // The platform's file dialogs for the exchange files; none refuses them.
        std::shared_ptr<platform::FileSelector> fileSelector;
    };

    explicit LandingScreenState(Dependencies dependencies, QObject* parent = nullptr);
    ~LandingScreenState() override;

    // Runs the change; rebuilds the screen when mounted.
    void safeSetState(const std::function<void()>& change);
    void notifyChartRegionRebuild();
    void notifyLevelsRegionRebuild();
    // The rebuilds an analysis frame asks for (the levels, and the chart region when chartRegion): frames come
    // faster than the screen shows them, so these wait for the next display frame and run once for all of them.
    void notifyFrameRebuild(bool chartRegion);
    // Disposes the controller and releases the device listener; idempotent.
    void dispose();

    // The screen the state shows on: toasts and dialogs go over it; null when unmounted.
    void setMounted(QWidget* screen) { screen_ = screen; }
    bool mounted() const { return !screen_.isNull() && !disposed_; }
    QWidget* screen() const { return screen_; }

    LandingChartState chartState() const;
    double measurementLevelDbfs() const;
    double referenceLevelDbfs() const;

    Scheduler& scheduler() const { return *deps_.scheduler; }
    PreferenceStore& preferences() const { return *deps_.preferences; }
    AudioDeviceProvider* devices() const { return deps_.devices; }
    KeepScreenAwake* keepAwake() const { return deps_.keepAwake.get(); }
    LandingController& controller() const { return *controller_; }
    LandingSettingsService& settingsService() { return settingsService_; }
    SnapshotStorageService* snapshotStorage() { return snapshotStorage_.get(); }
    SnapshotFileService& snapshotFiles() { return snapshotFiles_; }
    // A fresh blanking tracker with the threshold; the chart region keeps its reference.
    void resetBlankingTracker(double threshold) { *blankingTracker_ = CoherenceBandTracker(threshold); }
    ChartCursorController& cursorController() { return cursorController_; }
    CoherenceBandTracker& overlayTracker() { return overlayTracker_; }
    CoherenceBandTracker& blankingTracker() { return *blankingTracker_; }
    int chartRegionTick() const { return chartRegionTick_; }
    int levelsRegionTick() const { return levelsRegionTick_; }

    bool isToolbarVisible = true;
    bool isAnalyzing = false;
    bool isGeneratorOn = false;
    bool isAnalysisTransitioning = false;
    bool isGeneratorTransitioning = false;
    bool isLifecycleSuspending = false;
    bool resumeAnalysisAfterLifecycle = false;
    bool resumeGeneratorAfterLifecycle = false;
    bool isSnapshotFileBusy = false;
    bool isSavedSnapshotsSidebarOpen = false;
    bool isDelaySidebarOpen = false;
    bool isDelaySidebarAnimating = false;
    double generatorVolume = 0.5;
    bool isMeasuringDelay = false;
    std::optional<double> measuredDelaySeconds;
    std::optional<int> measuredDelaySamples;
    std::optional<int> measuredDelaySampleRate;
    std::optional<double> appliedDelaySeconds;
    int tfSmoothingDivisions = 0;
    double averagingTauSeconds = 0.5;
    double magnitudeAxisMin = -20.0;
    double magnitudeAxisMax = 20.0;
    double chartHeightFraction = 1.0;
    double wideChartsPaneFraction = 0.7;
    bool showUnifiedChart = true;
    bool showMagnitude = true;
    bool showPhase = true;
    bool showCoherenceOverlay = false;
    bool isFrameSettled = false;
    std::optional<std::vector<double>> displayMagnitudeDb;
    bool hideMagnitudeLowCoherence = false;
    double magnitudeCoherenceThreshold = 0.2;
    bool showInstantDelayOverlay = true;
    QColor magnitudeCurveColor = QColor::fromRgba(0xFFFF8C00);
    QColor phaseCurveColor = QColor::fromRgba(0xFF00E5FF);
    bool swapSidebars = false;
    LandingAnalysisMode analysisMode = LandingAnalysisMode::tfDual;
    int fftSize = 8192;
    std::vector<SavedGraphSnapshot> savedSnapshots;
    // False until the settings load has read the stored graphs: nothing is written before.
    bool savedSnapshotsLoaded = false;
    // A file loaded before then replaced the list: the stored graphs are not taken back in.
    bool savedSnapshotsReplaced = false;
    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;
    std::vector<double> phaseDeg;
    std::vector<double> coherence;
    double measurementRms = 0.0;
    double referenceRms = 0.0;
    bool referenceReady = false;
    std::optional<double> coherenceMean;
    std::optional<double> instantDelaySeconds;
    // The axis range when the running axis drag began, and the distance dragged since.
    std::optional<std::pair<double, double>> axisDragStart;
    double axisDragDistance = 0.0;

signals:
    void chartRegionTickChanged(int tick);
    void levelsRegionTickChanged(int tick);
    // A full rebuild of the screen.
    void stateChanged();

private:
    Dependencies deps_;
    LandingSettingsService settingsService_;
    std::unique_ptr<SnapshotStorageService> snapshotStorage_;
    SnapshotFileService snapshotFiles_;
    std::unique_ptr<LandingController> controller_;
    ChartCursorController cursorController_;
    CoherenceBandTracker overlayTracker_;
    std::unique_ptr<CoherenceBandTracker> blankingTracker_;
    QPointer<QWidget> screen_;
    int chartRegionTick_ = 0;
    int levelsRegionTick_ = 0;
    bool disposed_ = false;
    void flushFrameRebuild();
    TimerHandle frameRebuild_;
    bool frameRebuildArmed_ = false;
    bool frameChartPending_ = false;
    std::optional<Millis> lastFrameRebuild_;
};

}  // namespace quorvalen
