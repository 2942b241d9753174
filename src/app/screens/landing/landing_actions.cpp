/*
 * Carries out what the user and the system ask of the landing screen: starting and stopping the
 * measurement and the noise generator, changing settings, and following pauses and resumes of the
 * app. The functions receive the screen state, change it, and hand the new values to the
 * controller, the analyser or the settings store. Transitioning flags in that state keep one
 * toggle from overlapping another, and a lifecycle flag holds off both toggles during a suspend.
 * Coroutines may outlast the screen, so those that go on using the state after a wait first test a
 * QPointer to it.
 */
#include "screens/landing/landing_actions.h"

#include <QDebug>
#include <QPointer>
#include <cmath>

#include "core/async/detach.h"
#include "core/async/time_limit.h"
#include "screens/landing/charts/chart_actions.h"
#include "screens/landing/dialogs/analysis_mode_info_sheet.h"
#include "screens/landing/dialogs/realtime_tuning_dialog.h"
#include "utils/chart_layout.h"
#include "screens/landing/landing_screen_state.h"
#include "screens/landing/snapshot_actions.h"
#include "services/audio_device_provider.h"
#include "services/keep_screen_awake.h"
#include "services/windows_exclusive_capture.h"
#include "utils/landing_texts.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen {

namespace {

constexpr const char* kTag = "landing_screen:";

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// True only when neither the measurement nor the generator runs or is changing.
// ensureProviderReady asks this before it refreshes the device list or picks a device, so that
// neither happens under a live stream.
bool nothingRunning(const LandingScreenState& s) {
    return !s.isAnalyzing && !s.isGeneratorOn && !s.isAnalysisTransitioning && !s.isGeneratorTransitioning;
}

}  // namespace

// ---- LandingActions ----

void LandingActions::toast(const LandingScreenState& state, const QString& message) {
    // Without a mounted screen there is nowhere to show the message, and it is dropped.
    if (state.mounted()) showNotification(message, state.screen());
}

// Clears the levels and everything that speaks of a present reference. The curve arrays are left
// alone, so the last measured chart stays visible after a stop.
void LandingActions::resetVuState(LandingScreenState& state) {
    state.measurementRms = 0.0;
    state.referenceRms = 0.0;
    state.referenceReady = false;
    state.coherenceMean.reset();
    state.notifyLevelsRegionRebuild();
}

void LandingActions::attachStreams(LandingScreenState& state) {
    // The callbacks can be called after the state is destroyed. Each one holds its own copy of
    // this QPointer, which turns null by itself, and does nothing from then on.
    QPointer<LandingScreenState> self(&state);
    state.controller().attachStreams(
        [self](const InputLevelData& frame) {
            if (self) onLevelUpdate(*self, frame);
        },
        [self](const TransferFunctionData& frame) {
            if (self) onTransferFunctionUpdate(*self, frame);
        },
        [self](double seconds) {
            // Goes through setState, so the delay is kept even while the screen is not mounted;
            // level and curve frames are dropped in that case.
            if (self) setState(*self, [&] { self->appliedDelaySeconds = seconds; });
        },
        [self](const QString& reason) {
            // The callback is an ordinary function and cannot wait, so the stop runs on as a
            // detached task.
            if (self) detach(AnalysisActions::stopAfterCaptureLoss(*self, reason), "landing_analysis");
        });
}

void LandingActions::onLevelUpdate(LandingScreenState& state, const InputLevelData& frame) {
    if (!state.mounted()) return;
    state.measurementRms = frame.measurementRms;
    state.referenceRms = frame.referenceRms;
    // Has to be read before the next line overwrites it: it tells the moment the reference is lost
    // from the frames that follow.
    const bool wasReady = state.referenceReady;
    state.referenceReady = frame.referenceReady;
    if (!state.referenceReady) state.coherenceMean.reset();
    // A curve measured against a reference that is no longer there is not drawn as if it were valid.
    if (!state.referenceReady && state.analysisMode != LandingAnalysisMode::rtaSimple &&
        (wasReady || !state.frequenciesHz.empty())) {
        // The curve arrays are emptied together so that the chart never pairs a new axis with old
        // values. This happens when the reference drops out or while a curve is still held; once
        // both are gone, further frames without a reference ask for no more chart rebuilds.
        // rtaSimple needs no reference and keeps its curve.
        state.frequenciesHz.clear();
        state.magnitudeDb.clear();
        state.displayMagnitudeDb.reset();
        state.phaseDeg.clear();
        state.coherence.clear();
        state.isFrameSettled = false;
        state.instantDelaySeconds.reset();
        state.notifyChartRegionRebuild();
    }
    state.notifyFrameRebuild(false);
}

void LandingActions::onTransferFunctionUpdate(LandingScreenState& state, const TransferFunctionData& frame) {
    if (!state.mounted()) return;
    // The screened coherence wins when the frame has one. The curve and its mean are both taken
    // from this choice, so the number shown belongs to the curve drawn.
    const std::vector<double>& coherence = frame.screenedCoherence ? *frame.screenedCoherence : frame.coherence;
    std::optional<double> delay;
    // A missing, infinite or NaN delay leaves the value empty. The sign is dropped: -0.0032 s is
    // kept as 0.0032 s.
    if (frame.streamingDelaySeconds && std::isfinite(*frame.streamingDelaySeconds))
        delay = std::abs(*frame.streamingDelaySeconds) + 0.0;  // -0 reads 0
    state.frequenciesHz = frame.frequenciesHz;
    state.magnitudeDb = frame.magnitudeDb;
    state.displayMagnitudeDb = frame.displayMagnitudeDb;
    state.phaseDeg = frame.phaseDeg;
    state.isFrameSettled = frame.settled;
    state.coherence = coherence;
    state.coherenceMean = ChartActions::computeCoherenceMean(coherence);
    // A frame that arrives after the overlay was switched off must not bring back the reading that
    // onShowInstantDelayOverlayChanged has just cleared.
    state.instantDelaySeconds = state.showInstantDelayOverlay ? delay : std::nullopt;
    state.notifyFrameRebuild(true);
}

void LandingActions::updateRouting(LandingScreenState& state) { state.controller().updateRouting(); }

QCoro::Task<void> LandingActions::ensureProviderReady(LandingScreenState& state) {
    // Initialises the device provider on first use and refreshes it on later calls. Failures end
    // in a message and are not passed on, so callers continue either way and cannot take a device
    // for granted.
    QPointer<LandingScreenState> self(&state);
    AudioDeviceProvider* provider = state.devices();
    if (!provider) co_return;
    try {
        std::optional<QString> failure;
        // A provider that is already initialised is refreshed only while idle and not loading;
        // otherwise its present list is used as it is.
        if (!provider->isInitialized()) {
            failure = provider->initialize();
        } else if (nothingRunning(state) && !provider->isLoading()) {
            failure = provider->refreshDevices();
        }
        if (failure) toast(state, LandingTexts::loadDevicesError(*failure));
        // Picks the first listed input only when none is selected, which leaves a user's choice
        // alone. The idle test is needed here as well, because the initialising branch above does
        // not make it.
        if (nothingRunning(state) && !provider->inputDevices().isEmpty() && !provider->selectedInputDeviceId())
            co_await applyFixedRouting(state, *provider, provider->inputDevices().first().id);
    } catch (const std::exception& error) {
        // The error may come out of the wait above, when the state can already be gone, hence self
        // and not state.
        if (self) toast(*self, LandingTexts::loadDevicesError(errorText(error)));
    }
}

QCoro::Task<void> LandingActions::applyFixedRouting(LandingScreenState& state, AudioDeviceProvider& provider,
                                                    QString deviceId) {
    // The id is taken by value so that it lives in the coroutine's frame while the routing is
    // awaited. The mode check comes afterwards because it asks the controller about the input that
    // is selected by then.
    QPointer<LandingScreenState> self(&state);
    co_await state.controller().applyFixedRouting(provider, deviceId);
    if (self) SettingsActions::autoSwitchToTfDualIfNeeded(*self);
}

// Shows the failure and throws it on, so that a caller does not go on to start audio on a session
// that was not set up.
void LandingActions::ensureAudioSessionConfigured(LandingScreenState& state, bool force) {
    try {
        state.controller().ensureAudioSessionConfigured(force);
    } catch (const std::exception& error) {
        toast(state, LandingTexts::audioSessionFailed(errorText(error)));
        throw;
    }
}

// ---- SettingsActions ----

QCoro::Task<void> SettingsActions::setAnalysisMode(LandingScreenState& state, LandingAnalysisMode mode, bool store) {
    // The controller gets the mode even without a mounted screen; the state and the routing follow
    // only when there is one.
    state.controller().setAnalysisMode(mode);
    if (state.mounted()) {
        state.safeSetState([&] {
            state.analysisMode = mode;
            // Phase, coherence and delay all depend on a reference, which this mode does not use.
            // Left in place, they would show values from the previous mode; the magnitude curve
            // stays until the next frame replaces it.
            if (mode == LandingAnalysisMode::rtaSimple) {
                state.phaseDeg.clear();
                state.coherence.clear();
                state.coherenceMean.reset();
                state.instantDelaySeconds.reset();
                state.referenceReady = false;
            }
        });
        LandingActions::updateRouting(state);
    }
    // loadLandingSettings passes false, since the mode it sets was just read from this store.
    if (store) state.settingsService().saveAnalysisMode(mode);
    co_return;
}

// Applies a change whether or not the screen is mounted. Only a mounted screen goes through
// safeSetState; otherwise the change runs directly, so the value is not lost.
void LandingActions::setState(LandingScreenState& state, const std::function<void()>& change) {
    if (state.mounted()) state.safeSetState(change);
    else change();
}

// Shorthand for the settings functions below.
static void update(LandingScreenState& state, const std::function<void()>& change) {
    LandingActions::setState(state, change);
}

QCoro::Task<void> SettingsActions::loadLandingSettings(LandingScreenState& state) {
    // Brings the stored settings into the state, the controller and the analyser. The mode and the
    // FFT size go through their normal setters, and the remaining display values are then applied
    // in one update.
    QPointer<LandingScreenState> self(&state);
    const LandingSettingsSnapshot settings = state.settingsService().load();
    state.hideMagnitudeLowCoherence = settings.hideMagnitudeLowCoherence;
    state.magnitudeCoherenceThreshold = settings.magnitudeCoherenceThreshold;
    state.resetBlankingTracker(settings.magnitudeCoherenceThreshold);
    AudioAnalysisService& analyser = state.controller().analysisService();
    analyser.setDelayCalculation(settings.delayCalculation);
    analyser.setPreferredInterfaceSampleRate(settings.interfaceSampleRate);
    state.controller().setMeasurementMicrophoneCalibration(settings.microphoneCalibration);
    co_await setAnalysisMode(state, settings.analysisMode, false);
    // The screen may have closed during the wait, and everything below writes to the state.
    if (!self) co_return;
    co_await setAnalysisFftSize(state, settings.fftSize);
    if (!self) co_return;
    // The stored axis ends are clamped as a pair before use; note that the maximum is the first
    // argument.
    const MagnitudeAxisRange range = clampMagnitudeAxisRange(settings.magnitudeAxisMax, settings.magnitudeAxisMin);
    update(state, [&] {
        state.showUnifiedChart = settings.showUnifiedChart;
        state.showCoherenceOverlay = settings.showCoherenceOverlay;
        state.showInstantDelayOverlay = settings.showInstantDelayOverlay;
        state.tfSmoothingDivisions = settings.tfSmoothingDivisions;
        state.magnitudeAxisMin = range.min;
        state.magnitudeAxisMax = range.max;
        // The one value in this block that is not taken from the settings: the height starts at
        // the full fraction on each load.
        state.chartHeightFraction = 1.0;
        state.wideChartsPaneFraction = clampWideChartsPaneFraction(settings.wideChartsPaneFraction);
        state.averagingTauSeconds = settings.averagingTauSeconds;
        state.magnitudeCurveColor = settings.magnitudeCurveColor;
        state.phaseCurveColor = settings.phaseCurveColor;
        state.swapSidebars = settings.swapSidebars;
    });
    // The analyser is fed from the state just written. That holds without a mounted screen too,
    // because update then runs the change directly.
    analyser.setTransferFunctionOctaveSmoothingDivisions(state.tfSmoothingDivisions);
    analyser.setTransferFunctionAveragingTau(state.averagingTauSeconds);
    analyser.setStreamingDelayEstimationEnabled(state.showInstantDelayOverlay);
    state.notifyChartRegionRebuild();
    SnapshotActions::adoptStoredSnapshots(state);
}

QCoro::Task<void> SettingsActions::setAnalysisFftSize(LandingScreenState& state, int size) {
    // Normalised before the comparison, so that a raw size which normalises to the current one
    // does not count as a change. While a measurement runs or is changing, only a real change is
    // refused; repeating the present size goes through.
    const int normalised = AnalysisFftConfig::normalize(size);
    const bool busy = state.isAnalyzing || state.isAnalysisTransitioning;
    if (busy && normalised != state.fftSize) {
        LandingActions::toast(state, LandingTexts::fftSizeChangeRequiresStop());
        co_return;
    }
    state.controller().setAnalysisFftSize(normalised);
    if (state.mounted()) state.safeSetState([&] { state.fftSize = normalised; });
}

// Follows the order of most setters here: change the state, ask for the redraw, then store the
// value.
void SettingsActions::onMagnitudeCurveColorChanged(LandingScreenState& state, const QColor& color) {
    update(state, [&] { state.magnitudeCurveColor = color; });
    state.notifyChartRegionRebuild();
    state.settingsService().saveMagnitudeCurveColor(color);
}

void SettingsActions::onPhaseCurveColorChanged(LandingScreenState& state, const QColor& color) {
    update(state, [&] { state.phaseCurveColor = color; });
    state.notifyChartRegionRebuild();
    state.settingsService().savePhaseCurveColor(color);
}

void SettingsActions::onShowCoherenceOverlayChanged(LandingScreenState& state, bool on) {
    update(state, [&] { state.showCoherenceOverlay = on; });
    state.notifyChartRegionRebuild();
    state.settingsService().saveShowCoherenceOverlay(on);
}

void SettingsActions::onShowInstantDelayOverlayChanged(LandingScreenState& state, bool on) {
    update(state, [&] {
        state.showInstantDelayOverlay = on;
        // Clears the reading at once; otherwise the last delay would remain in the state until
        // another frame came.
        if (!on) state.instantDelaySeconds.reset();
    });
    state.notifyLevelsRegionRebuild();
    // Besides hiding the value, switching off also turns off the estimation in the analyser.
    state.controller().analysisService().setStreamingDelayEstimationEnabled(on);
    state.settingsService().saveShowInstantDelayOverlay(on);
}

void SettingsActions::onMagnitudeCoherenceChanged(LandingScreenState& state, bool hide, double threshold) {
    state.safeSetState([&] {
        state.hideMagnitudeLowCoherence = hide;
        state.magnitudeCoherenceThreshold = threshold;
        // The tracker restarts with the new threshold in the same update, so the chart rebuilt
        // below does not combine the new threshold with the old tracker.
        state.resetBlankingTracker(threshold);
    });
    state.notifyChartRegionRebuild();
    // A failed write is only logged. The new values are already in force and stay so for this
    // screen.
    try {
        state.settingsService().saveMagnitudeCoherenceBlanking(hide, threshold);
    } catch (const std::exception& error) {
        qWarning().noquote() << kTag << "blanking not stored:" << error.what();
    }
}

void SettingsActions::onSmoothingChanged(LandingScreenState& state, int divisions) {
    update(state, [&] { state.tfSmoothingDivisions = divisions; });
    state.controller().analysisService().setTransferFunctionOctaveSmoothingDivisions(divisions);
    state.notifyChartRegionRebuild();
    state.settingsService().saveTfSmoothingDivisions(divisions);
}

// Unlike the smoothing setter, this asks for no chart rebuild; the time constant goes to the
// analyser and the store.
void SettingsActions::onAveragingChanged(LandingScreenState& state, double seconds) {
    update(state, [&] { state.averagingTauSeconds = seconds; });
    state.controller().analysisService().setTransferFunctionAveragingTau(seconds);
    state.settingsService().saveAveragingTauSeconds(seconds);
}

void SettingsActions::setMagnitudeAxisRange(LandingScreenState& state, bool store, double min, double max) {
    // The clamp takes the maximum first, while this function takes the minimum first. All are
    // doubles, so a swapped pair would compile without complaint.
    const MagnitudeAxisRange range = clampMagnitudeAxisRange(max, min);
    update(state, [&] {
        state.magnitudeAxisMin = range.min;
        state.magnitudeAxisMax = range.max;
    });
    state.notifyChartRegionRebuild();
    // Writes the clamped values, not the ones passed in. Drags pass false for store, so the
    // settings are written once when the drag ends and not at each step.
    if (store) state.settingsService().saveMagnitudeAxisRange(state.magnitudeAxisMin, state.magnitudeAxisMax);
}

// The drag moves the end by the whole distance dragged, measured against the range it started on:
// applied step by step, each small step would round back to the 0.5 dB grid and a slow drag
// would never move the axis.
static std::pair<double, double> dragStep(LandingScreenState& state, double d) {
    // The first step of a drag records the range it began with, and later steps get that same
    // range back. Both ends share this start and distance, so onAxisPanEnd has to run before a new
    // drag begins.
    if (!state.axisDragStart) {
        state.axisDragStart = {state.magnitudeAxisMin, state.magnitudeAxisMax};
        state.axisDragDistance = 0;
    }
    state.axisDragDistance += d;
    return *state.axisDragStart;
}

void SettingsActions::onAxisMinDrag(LandingScreenState& state, double d, double h) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the division below needs a positive h.
    if (!(h > 0)) return;
    const auto [min, max] = dragStep(state, d);
    // A drag over the whole of h shifts the end by the full starting range. From -20 to 20 with h
    // = 400, a total of 50 gives 50 * 40 / 400 = 5, so the lower end goes to -25 before clamping.
    setMagnitudeAxisRange(state, false, min - state.axisDragDistance * (max - min) / h, max);
}

void SettingsActions::onAxisMaxDrag(LandingScreenState& state, double d, double h) {
    if (!(h > 0)) return;
    const auto [min, max] = dragStep(state, d);
    // The same drag of 50 over 400 takes the upper end from 20 to 15: a positive distance lowers
    // whichever end is held.
    setMagnitudeAxisRange(state, false, min, max - state.axisDragDistance * (max - min) / h);
}

// Forgets the drag's start, so that the next drag measures from the range reached now, and stores
// that range for the first time since the drag began.
void SettingsActions::onAxisPanEnd(LandingScreenState& state) {
    state.axisDragStart.reset();
    state.axisDragDistance = 0;
    setMagnitudeAxisRange(state, true, state.magnitudeAxisMin, state.magnitudeAxisMax);
}

void SettingsActions::onAxisDoubleTapReset(LandingScreenState& state) { setMagnitudeAxisRange(state, true, -20, 20); }

QCoro::Task<void> SettingsActions::openRealtimeTuningDialog(LandingScreenState& state) {
    // Copies the present settings into the dialog and gives it one action per control. The dialog
    // works on its own copy, and changes return to the state only through these actions.
    QPointer<LandingScreenState> self(&state);
    co_await LandingActions::ensureProviderReady(state);
    // The device check may have waited, and the dialog needs a mounted screen to open over.
    if (!self || !state.mounted()) co_return;
    RealtimeTuningValues values;
    values.analysisMode = state.analysisMode;
    // Without a provider the list stays empty and nothing is selected, which the dialog accepts.
    if (AudioDeviceProvider* provider = state.devices()) {
        values.inputDevices = provider->inputDevices();
        values.selectedInputDeviceId = provider->selectedInputDeviceId();
    }
    values.smoothingDivisions = state.tfSmoothingDivisions;
    values.averagingTauSeconds = state.averagingTauSeconds;
    values.generatorVolume = state.generatorVolume;
    values.showInstantDelayOverlay = state.showInstantDelayOverlay;
    values.hideMagnitudeLowCoherence = state.hideMagnitudeLowCoherence;
    values.magnitudeCoherenceThreshold = state.magnitudeCoherenceThreshold;
    values.showCoherenceOverlay = state.showCoherenceOverlay;
    values.magnitudeCurveColor = state.magnitudeCurveColor;
    values.phaseCurveColor = state.phaseCurveColor;

    // Each action finds the state gone once the screen has left.
    auto on = [self](auto action) {
        // Holds its own copies of the pointer and the handler, because it is stored in the
        // dialog's actions and called long after it was made. The open argument list lets one
        // wrapper serve handlers with different parameters, such as (int) or (bool, double).
        return [self, action](auto... args) {
            if (self) action(*self, args...);
        };
    };
    RealtimeTuningActions actions;
    actions.onAnalysisModeChanged = on([](LandingScreenState& s, LandingAnalysisMode mode) {
        // The action returns nothing and cannot wait, so the coroutine is detached. Passing true
        // stores the mode, as this is the user's choice.
        detach(setAnalysisMode(s, mode, true), "landing_settings");
    });
    actions.onInputDeviceChanged = on([](LandingScreenState& s, QString id) {
        // The provider is looked up at each choice instead of being captured when the dialog
        // opened.
        if (AudioDeviceProvider* provider = s.devices())
            detach(LandingActions::applyFixedRouting(s, *provider, id), "landing_settings");
    });
    actions.onSmoothingChanged = on([](LandingScreenState& s, int n) { onSmoothingChanged(s, n); });
    actions.onAveragingChanged = on([](LandingScreenState& s, double seconds) { onAveragingChanged(s, seconds); });
    actions.onGeneratorVolumeChanged =
        on([](LandingScreenState& s, double level) { GeneratorActions::onGeneratorVolumeChanged(s, level); });
    actions.onInstantDelayOverlayChanged =
        on([](LandingScreenState& s, bool v) { onShowInstantDelayOverlayChanged(s, v); });
    actions.onMagnitudeCoherenceChanged =
        on([](LandingScreenState& s, bool hide, double t) { onMagnitudeCoherenceChanged(s, hide, t); });
    actions.onCoherenceOverlayChanged = on([](LandingScreenState& s, bool v) { onShowCoherenceOverlayChanged(s, v); });
    actions.onMagnitudeCurveColorChanged =
        on([](LandingScreenState& s, QColor c) { onMagnitudeCurveColorChanged(s, c); });
    actions.onPhaseCurveColorChanged = on([](LandingScreenState& s, QColor c) { onPhaseCurveColorChanged(s, c); });
    // The actions run while this wait lasts. The state is not used after it, so no further test of
    // self is needed.
    co_await showLandingRealtimeTuningDialog(state.screen(), std::move(values), std::move(actions));
}

void SettingsActions::autoSwitchToTfDualIfNeeded(LandingScreenState& state) {
    // Only rtaSimple is left this way; the other modes stay as chosen. The switch happens when the
    // selected input does not look like a built-in one, and it is stored just like a manual
    // change.
    if (state.analysisMode != LandingAnalysisMode::rtaSimple) return;
    if (state.controller().isSelectedInputLikelyInternal()) return;
    detach(setAnalysisMode(state, LandingAnalysisMode::tfDual, true), "landing_settings");
    LandingActions::toast(state, LandingTexts::autoSwitchToTfDual());
}

// ---- AnalysisActions ----

QCoro::Task<bool> AnalysisActions::startAnalysisInternal(LandingScreenState& state) {
    // Returns true only once the measurement runs and isAnalyzing is set. False stands for a
    // cancelled sheet, a failed start or a closed screen. The caller sets and clears
    // isAnalysisTransitioning around this call.
    QPointer<LandingScreenState> self(&state);
    co_await LandingActions::ensureProviderReady(state);
    if (!self) co_return false;
    // Asked after the provider is ready, since that step may have just selected the input.
    const bool external = !state.controller().isSelectedInputLikelyInternal();
    const ModeInfoResult choice =
        co_await showAnalysisModeInfoSheet(state.screen(), state.preferences(), external, state.analysisMode);
    if (!self) co_return false;
    // Nothing has been started at this point, so cancelling leaves nothing to undo.
    if (choice == ModeInfoResult::cancelled) co_return false;
    if (choice == ModeInfoResult::switchedToTfDual)
        co_await SettingsActions::setAnalysisMode(state, LandingAnalysisMode::tfDual, true);
    else if (choice == ModeInfoResult::switchedToRtaSimple)
        co_await SettingsActions::setAnalysisMode(state, LandingAnalysisMode::rtaSimple, true);
    if (!self) co_return false;
    LandingActions::updateRouting(state);
    // Set as soon as startAnalysis has returned. If a later step then fails, such as keeping the
    // screen awake, the code below knows there is a running measurement to stop.
    bool started = false;
    // C++ does not allow co_await inside a catch handler. The exception is therefore kept here,
    // and the clean-up that has to wait takes place after the try block.
    std::exception_ptr failure;
    try {
        LandingActions::ensureAudioSessionConfigured(state, true);
        // A delay left from the previous run would otherwise be shown until the first new frame.
        state.instantDelaySeconds.reset();
        co_await state.controller().startAnalysis();
        if (!self) co_return false;
        started = true;
        if (KeepScreenAwake* awake = state.keepAwake()) co_await awake->enable();
        if (!self) co_return false;
        state.safeSetState([&] { state.isAnalyzing = true; });
        noticeSharedInterfaceFormat(state);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    // Nothing keeps running behind a start reported as failed.
    if (started) {
        try {
            co_await state.controller().stopAnalysis();
        } catch (const std::exception& stopError) {
            qWarning().noquote() << kTag << "stop after a failed start:" << stopError.what();
        }
        if (!self) co_return false;
    }
    // Done after every failed start, whether or not the measurement had got as far as running.
    state.controller().setReferenceEnabled(false);
    try {
        // Thrown again only to choose the message by type. Handlers are tried in order, so the two
        // particular exceptions stand before std::exception; the last one takes whatever carries
        // no text.
        std::rethrow_exception(failure);
    } catch (const MonoInterfaceException&) {
        LandingActions::toast(state, LandingTexts::monoInterfaceOnWindows());
    } catch (const StereoInputCaptureException&) {
        LandingActions::toast(state, LandingTexts::delayStereoInputRequired());
    } catch (const std::exception& error) {
        LandingActions::toast(state, LandingTexts::startAnalysisError(errorText(error)));
    } catch (...) {
        LandingActions::toast(state, LandingTexts::startAnalysisError(QString()));
    }
    co_return false;
}

QCoro::Task<void> AnalysisActions::toggleAnalysis(LandingScreenState& state) {
    // Ignores a tap while a start or stop is under way, or while the app is being suspended.
    if (state.isAnalysisTransitioning || state.isLifecycleSuspending) co_return;
    QPointer<LandingScreenState> self(&state);
    state.safeSetState([&] { state.isAnalysisTransitioning = true; });
    // Keeps a failed stop until the transitioning flag is cleared; thrown earlier, it would leave
    // the toggle locked.
    std::exception_ptr failure;
    if (state.isAnalyzing) {
        try {
            co_await state.controller().stopAnalysis();
            if (self && self->keepAwake()) co_await self->keepAwake()->disable();
            if (self) {
                // Reached only after the stop and the release of keep-awake succeeded. If either
                // throws, isAnalyzing remains true and the user can tap stop again.
                state.safeSetState([&] { state.isAnalyzing = false; });
                LandingActions::resetVuState(state);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // The result is not needed here: a successful start has set isAnalyzing, and a failed one
        // has shown its own message.
        co_await startAnalysisInternal(state);
    }
    if (self) state.safeSetState([&] { state.isAnalysisTransitioning = false; });
    // The caller gets the error only now, with the flag already released.
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AnalysisActions::stopAfterCaptureLoss(LandingScreenState& state, QString reason) {
    qWarning().noquote() << kTag << "the capture broke off:" << reason;
    // With no measurement there is nothing to end, and during a suspend
    // handleLifecycleAudioShutdown does the stopping.
    if (!state.isAnalyzing || state.isLifecycleSuspending) co_return;
    QPointer<LandingScreenState> self(&state);
    // Marked as stopped before the first wait, so a second report of the same loss returns at the
    // check above.
    state.safeSetState([&] { state.isAnalyzing = false; });
    LandingActions::resetVuState(state);
    // The analyser stopped by itself; the controller still counts it as the main measurement.
    try {
        co_await state.controller().stopAnalysis();
    } catch (const std::exception& error) {
        qWarning().noquote() << kTag << "analysis stop after the capture broke off:" << error.what();
    }
    if (!self) co_return;
    // A gap in exclusive capture has its own message; every other reason is reported as a lost
    // device.
    LandingActions::toast(state, reason == QLatin1String(WindowsExclusiveCapture::kGapError) ? LandingTexts::captureGap()
                                                                                              : LandingTexts::audioDeviceLost());
    // The noise would go on into whichever output the system moves it to.
    if (state.isGeneratorOn && !state.isGeneratorTransitioning) {
        // Keeps toggleGenerator out while the stop is awaited.
        state.safeSetState([&] { state.isGeneratorTransitioning = true; });
        try {
            // withinTimeLimit gives false when the stop takes longer than the limit. That is only
            // logged, as is an error.
            if (!co_await withinTimeLimit(state.scheduler(), GeneratorActions::stopGenerator(state),
                                          GeneratorActions::kTransportLimit, "landing_generator"))
                qWarning().noquote() << kTag << "the generator did not stop after the capture broke off";
        } catch (const std::exception& error) {
            qWarning().noquote() << kTag << "generator stop after the capture broke off:" << error.what();
        }
        if (!self) co_return;
        // Both flags are cleared whatever the stop came to, so the button shows off and can be
        // used again.
        state.safeSetState([&] {
            state.isGeneratorOn = false;
            state.isGeneratorTransitioning = false;
        });
    }
    // Comes last and is allowed to fail: the measurement is already over, and the state is not
    // used after this wait.
    if (KeepScreenAwake* awake = state.keepAwake()) {
        try {
            co_await awake->disable();
        } catch (const std::exception& error) {
            qWarning().noquote() << kTag << "keep-awake release:" << error.what();
        }
    }
}

QCoro::Task<void> AnalysisActions::toggleStartStopUnified(LandingScreenState& state) { co_await toggleAnalysis(state); }

QString AnalysisActions::kilohertzText(int sampleRate) {
    // Rounds to tenths of a kilohertz and writes a decimal comma: 44100 gives 441, then 44.1 and
    // "44,1"; 48000 gives "48,0". Halves round up, so 22050 gives 220.5, then 221 and "22,1".
    return QString::number(std::round(sampleRate / 100.0) / 10.0, 'f', 1).replace('.', ',');
}

void AnalysisActions::noticeSharedInterfaceFormat(LandingScreenState& state) {
    const std::optional<CaptureFormat> format = state.controller().analysisService().captureFormat();
    // Speaks up only for a known format that is shared; exclusive capture and an unknown format
    // pass without a message.
    if (!format || format->exclusive) return;
    LandingActions::toast(state, LandingTexts::interfaceSharedFormatNotice(kilohertzText(format->sampleRate), format->channels));
}

// ---- GeneratorActions ----

QCoro::Task<void> GeneratorActions::startGenerator(LandingScreenState& state) {
    // Plays at the volume held in the state. isGeneratorOn is left to the callers, which know
    // whether the start came in time.
    co_await state.controller().startGenerator(state.generatorVolume);
}

QCoro::Task<void> GeneratorActions::stopGenerator(LandingScreenState& state) { co_await state.controller().stopGenerator(); }

QCoro::Task<void> GeneratorActions::recoverGeneratorAfterTimeout(LandingScreenState& state) {
    QPointer<LandingScreenState> self(&state);
    // The two try blocks are separate so that an error in stopping the noise or the reference does
    // not keep the playback from being stopped. Errors are only logged, since this runs detached.
    try {
        // There may be no duplex stream, in which case only the reference service is stopped here.
        if (DuplexNoiseStream* duplex = state.controller().duplexNoise()) duplex->stopNoise();
        state.controller().referenceService().stop();
    } catch (const std::exception& error) {
        qWarning().noquote() << kTag << "reference stop:" << error.what();
    }
    try {
        co_await state.controller().playbackService().forceStop();
    } catch (const std::exception& error) {
        if (self) qWarning().noquote() << kTag << "playback stop:" << error.what();
    }
}

QCoro::Task<void> GeneratorActions::toggleGenerator(LandingScreenState& state) {
    // The same guard as in toggleAnalysis, but with the generator's own flag, so the measurement
    // may be changing meanwhile.
    if (state.isGeneratorTransitioning || state.isLifecycleSuspending) co_return;
    QPointer<LandingScreenState> self(&state);
    Scheduler& scheduler = state.scheduler();
    state.safeSetState([&] { state.isGeneratorTransitioning = true; });
    if (state.isGeneratorOn) {
        // In this mode the running measurement depends on the generator, so the user is told
        // before the noise ends.
        if (state.isAnalyzing && state.analysisMode == LandingAnalysisMode::tfInternalRef)
            LandingActions::toast(state, LandingTexts::tfInternalRefNoReference());
        // A timeout and an error are treated alike: each shows its message and then calls for the
        // recovery.
        bool recover = false;
        try {
            if (!co_await withinTimeLimit(scheduler, stopGenerator(state), kTransportLimit, "landing_generator")) {
                if (self) LandingActions::toast(state, LandingTexts::stopGeneratorTimeout());
                recover = true;
            }
        } catch (const std::exception& error) {
            if (self) LandingActions::toast(state, LandingTexts::stopGeneratorError(errorText(error)));
            recover = true;
        }
        if (!self) co_return;
        // Detached, so the button is released without waiting for the recovery to finish.
        if (recover) detach(recoverGeneratorAfterTimeout(state), "landing_generator");
        state.safeSetState([&] {
            state.isGeneratorOn = false;
            state.isGeneratorTransitioning = false;
        });
        co_return;
    }
    bool failed = false;
    try {
        // During a measurement the devices and routing are in use and are left as they are.
        if (!state.isAnalyzing) {
            co_await LandingActions::ensureProviderReady(state);
            if (!self) co_return;
            LandingActions::updateRouting(state);
        }
        LandingActions::ensureAudioSessionConfigured(state, false);
        // False means that the start ran past the limit; isGeneratorOn is set only when it
        // finished in time.
        if (co_await withinTimeLimit(scheduler, startGenerator(state), kTransportLimit, "landing_generator")) {
            if (self) state.safeSetState([&] { state.isGeneratorOn = true; });
        } else {
            if (self) LandingActions::toast(state, LandingTexts::startGeneratorTimeout());
            failed = true;
        }
    } catch (const std::exception& error) {
        if (self) LandingActions::toast(state, LandingTexts::startGeneratorError(errorText(error)));
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        // A start that failed or timed out may have left part of the playback running, which the
        // recovery stops.
        detach(recoverGeneratorAfterTimeout(state), "landing_generator");
        state.safeSetState([&] { state.isGeneratorOn = false; });
    }
    state.safeSetState([&] { state.isGeneratorTransitioning = false; });
}

QCoro::Task<void> GeneratorActions::loadGeneratorVolume(LandingScreenState& state) {
    const std::optional<double> value = state.controller().loadGeneratorVolume();
    // With no stored volume the state keeps the one it has.
    if (!value || !state.mounted()) co_return;
    state.safeSetState([&] { state.generatorVolume = *value; });
    // The level goes to the controller's noise and to the playback service, as in
    // applyGeneratorVolume, but is not saved again.
    state.controller().setNoiseLevel(*value);
    co_await state.controller().playbackService().setVolume(*value);
}

void GeneratorActions::onGeneratorVolumeChanged(LandingScreenState& state, double level) {
    // std::clamp would let NaN through, so NaN is turned into silence first. Otherwise 1.3 becomes
    // 1 and -0.2 becomes 0.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    state.safeSetState([&] { state.generatorVolume = clamped; });
    detach(applyGeneratorVolume(state, clamped), "landing_generator");
}

QCoro::Task<void> GeneratorActions::applyGeneratorVolume(LandingScreenState& state, double level) {
    QPointer<LandingScreenState> self(&state);
    state.controller().setNoiseLevel(level);
    try {
        co_await state.controller().playbackService().setVolume(level);
    } catch (const std::exception& error) {
        qWarning().noquote() << kTag << "playback level:" << error.what();
    }
    // Saved after the playback attempt, and also when that attempt failed, because its error was
    // caught above.
    if (self) self->controller().saveGeneratorVolume(level);
}

// ---- LifecycleActions ----

void LifecycleActions::handleLifecycleChange(LandingScreenState& state, AppLifecycleState lifecycle) {
    // Paused and detached both shut the audio down, and only resumed brings it back; other
    // lifecycle states change nothing.
    if (lifecycle == AppLifecycleState::paused || lifecycle == AppLifecycleState::detached)
        detach(handleLifecycleAudioShutdown(state), "landing_lifecycle");
    else if (lifecycle == AppLifecycleState::resumed)
        detach(handleLifecycleAudioResume(state), "landing_lifecycle");
}

QCoro::Task<void> LifecycleActions::handleLifecycleAudioShutdown(LandingScreenState& state) {
    if (state.isLifecycleSuspending) co_return;
    // Leaves alone an app with nothing running, and one in the middle of a start or stop. The
    // notes for the resume are then not touched.
    if (!(state.isAnalyzing || state.isGeneratorOn) || state.isAnalysisTransitioning || state.isGeneratorTransitioning)
        co_return;
    QPointer<LandingScreenState> self(&state);
    // Noted before anything stops, because both running flags are cleared further down.
    // handleLifecycleAudioResume restarts from these notes.
    state.resumeAnalysisAfterLifecycle = state.isAnalyzing;
    state.resumeGeneratorAfterLifecycle = state.isGeneratorOn;
    // Holds off both toggles and makes stopAfterCaptureLoss ignore a capture that ends because of
    // this shutdown.
    state.isLifecycleSuspending = true;
    state.safeSetState([&] {
        state.isAnalysisTransitioning = true;
        state.isGeneratorTransitioning = true;
    });
    if (state.isGeneratorOn) {
        // Each stop has its own try block, so a failure in the generator does not leave the
        // measurement running.
        try {
            co_await GeneratorActions::stopGenerator(state);
        } catch (const std::exception& error) {
            qWarning().noquote() << kTag << "lifecycle generator stop:" << error.what();
        }
        if (!self) co_return;
    }
    if (state.isAnalyzing) {
        try {
            co_await state.controller().stopAnalysis();
        } catch (const std::exception& error) {
            qWarning().noquote() << kTag << "lifecycle analysis stop:" << error.what();
        }
        if (!self) co_return;
    }
    // Cleared even when a stop failed, so that the resume starts again from the off state.
    state.isGeneratorOn = false;
    state.isAnalyzing = false;
    LandingActions::resetVuState(state);
    state.safeSetState([&] {
        state.isAnalysisTransitioning = false;
        state.isGeneratorTransitioning = false;
    });
    // Released before the wait for keep-awake, so a resume polling this flag is not held up by it.
    state.isLifecycleSuspending = false;
    if (KeepScreenAwake* awake = state.keepAwake()) {
        try {
            co_await awake->disable();
        } catch (const std::exception& error) {
            qWarning().noquote() << kTag << "keep-awake release:" << error.what();
        }
    }
}

QCoro::Task<void> LifecycleActions::handleLifecycleAudioResume(LandingScreenState& state) {
    // Copied to locals because the notes are cleared below, before the restart makes use of them.
    const bool resumeAnalysis = state.resumeAnalysisAfterLifecycle;
    const bool resumeGenerator = state.resumeGeneratorAfterLifecycle;
    if ((!resumeAnalysis && !resumeGenerator) || !state.mounted()) co_return;
    QPointer<LandingScreenState> self(&state);
    // The app may come back while the shutdown is still stopping things. The wait is limited to
    // kResumeWaits rounds of kResumeWait, after which the resume goes ahead anyway.
    for (int i = 0; i < kResumeWaits && state.isLifecycleSuspending; ++i) {
        co_await state.scheduler().sleep(kResumeWait);
        if (!self) co_return;
    }
    // If the wait ran out, these flags are still set and would lock both toggles, so they are
    // cleared here in any case.
    state.isLifecycleSuspending = false;
    state.isAnalysisTransitioning = false;
    state.isGeneratorTransitioning = false;
    // Used up now, so that another resume without a new shutdown starts nothing.
    state.resumeAnalysisAfterLifecycle = false;
    state.resumeGeneratorAfterLifecycle = false;
    if (!state.mounted()) co_return;
    try {
        LandingActions::ensureAudioSessionConfigured(state, true);
    } catch (const std::exception& error) {
        LandingActions::toast(state, LandingTexts::audioSessionFailed(errorText(error)));
        // Neither the generator nor the measurement is restarted without a session, and the user
        // has to start them by hand.
        co_return;
    }
    if (resumeGenerator) {
        // Each restart sets its transitioning flag around its own wait, so a tap cannot start the
        // same thing twice.
        state.safeSetState([&] { state.isGeneratorTransitioning = true; });
        try {
            co_await GeneratorActions::startGenerator(state);
            if (self) state.safeSetState([&] { state.isGeneratorOn = true; });
        } catch (const std::exception& error) {
            if (self) LandingActions::toast(state, LandingTexts::startGeneratorError(errorText(error)));
        }
        if (!self) co_return;
        state.safeSetState([&] { state.isGeneratorTransitioning = false; });
    }
    if (resumeAnalysis) {
        state.safeSetState([&] { state.isAnalysisTransitioning = true; });
        try {
            // Takes the same path as a tap on start, with the device check and the mode sheet. A
            // cancelled sheet therefore also ends in the branch below.
            if (co_await AnalysisActions::startAnalysisInternal(state)) {
                // The stream callbacks are attached anew once the resumed measurement is running.
                if (self) LandingActions::attachStreams(*self);
            } else if (self) {
                LandingActions::toast(state, LandingTexts::startAnalysisError(QStringLiteral("Could not resume measurement")));
            }
        } catch (const std::exception& error) {
            if (self) LandingActions::toast(state, LandingTexts::startAnalysisError(errorText(error)));
        }
        if (!self) co_return;
        state.safeSetState([&] { state.isAnalysisTransitioning = false; });
    }
}

}  // namespace quorvalen
