/*
 * Holds the lab's shared state, owns its controller and tells the screen when to redraw. Changes
 * made through safeSetState emit stateChanged, while frame data goes through notifyFrameRebuild,
 * which merges bursts into paced chart and level ticks. Once dispose has run, the ticks stop.
 */
#include "screens/landing/landing_screen_state.h"

#include <algorithm>
#include <utility>

#include "services/audio_device_provider.h"
#include "utils/vu_levels.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

LandingScreenState::LandingScreenState(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      settingsService_(*deps_.preferences),
      snapshotFiles_(deps_.fileSelector),
      blankingTracker_(std::make_unique<CoherenceBandTracker>(0.2)) {
    // Without a documents directory there is no snapshot storage, so snapshotStorage_ stays null.
    if (!deps_.documentsDirectory.isEmpty())
        snapshotStorage_ = std::make_unique<SnapshotStorageService>(deps_.documentsDirectory);
    controller_ = std::make_unique<LandingController>(deps_.controller);
    controller_->initialize(fftSize, analysisMode, tfSmoothingDivisions, averagingTauSeconds);
    connect(&cursorController_, &ChartCursorController::changed, this, &LandingScreenState::notifyChartRegionRebuild);
}

LandingScreenState::~LandingScreenState() { dispose(); }

// The change is applied even when unmounted; only the signal is held back.
void LandingScreenState::safeSetState(const std::function<void()>& change) {
    change();
    if (mounted()) emit stateChanged();
}

void LandingScreenState::notifyChartRegionRebuild() {
    if (disposed_) return;
    emit chartRegionTickChanged(++chartRegionTick_);
}

void LandingScreenState::notifyLevelsRegionRebuild() {
    if (disposed_) return;
    emit levelsRegionTickChanged(++levelsRegionTick_);
}

// Requests made while a flush is armed just join it, and the chart flag is sticky, so a
// levels-only request cannot cancel a chart redraw. If kFrame were 16 ms, a request 5 ms after the
// last flush would wait 11 ms; the first ever waits 0.
void LandingScreenState::notifyFrameRebuild(bool chartRegion) {
    if (disposed_) return;
    frameChartPending_ = frameChartPending_ || chartRegion;
    if (frameRebuildArmed_) return;
    frameRebuildArmed_ = true;
    const Millis now = scheduler().now();
    const Millis wait = lastFrameRebuild_ ? std::max(Millis(0), *lastFrameRebuild_ + FrameAnimation::kFrame - now) : Millis(0);
    QPointer<LandingScreenState> self(this);
    frameRebuild_ = scheduler().singleShot(wait, [self] {
        if (self) self->flushFrameRebuild();
    });
}

// Disarms before emitting, so a request raised by a slot arms the next flush instead of being
// lost.
void LandingScreenState::flushFrameRebuild() {
    frameRebuildArmed_ = false;
    lastFrameRebuild_ = scheduler().now();
    const bool chart = std::exchange(frameChartPending_, false);
    if (chart) notifyChartRegionRebuild();
    notifyLevelsRegionRebuild();
}

// Reached from the screen's destructor and again from this class's own; the flag makes the second
// call a no-op and is set first, so teardown cannot emit ticks.
void LandingScreenState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    frameRebuild_.cancel();
    controller_->removeDeviceProviderListener();
    controller_->dispose();
    cursorController_.disconnect(this);
}

LandingChartState LandingScreenState::chartState() const {
    LandingChartState s;
    s.isRunning = isAnalyzing;
    s.frequenciesHz = frequenciesHz;
    // A separate display curve, when present, takes precedence over the measured magnitude.
    s.magnitudeDb = displayMagnitudeDb ? *displayMagnitudeDb : magnitudeDb;
    s.phaseDeg = phaseDeg;
    s.coherence = coherence;
    s.isTransferMode = analysisMode != LandingAnalysisMode::rtaSimple;
    s.savedGraphs = savedSnapshots;
    s.axisMinDb = magnitudeAxisMin;
    s.axisMaxDb = magnitudeAxisMax;
    s.showCoherence = showCoherenceOverlay;
    s.showMagnitude = showMagnitude;
    s.showPhase = showPhase;
    s.isSettled = isFrameSettled;
    s.magnitudeColor = magnitudeCurveColor;
    s.phaseColor = phaseCurveColor;
    s.smoothingDivisions = tfSmoothingDivisions;
    return s;
}

double LandingScreenState::measurementLevelDbfs() const { return applyVuNoiseGateDbfs(dbfsFromRms(measurementRms)); }

double LandingScreenState::referenceLevelDbfs() const { return applyVuNoiseGateDbfs(dbfsFromRms(referenceRms)); }

}  // namespace quorvalen
