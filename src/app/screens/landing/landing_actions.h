#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>
#include <functional>

#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "utils/analysis_config.h"

namespace quorvalen {

class AudioDeviceProvider;
class LandingScreenState;
struct InputLevelData;
struct TransferFunctionData;

// Device readiness, routing, audio session, stream attachment and frame intake of the lab.
struct LandingActions {
    static void resetVuState(LandingScreenState& state);
    static void attachStreams(LandingScreenState& state);
    static void onLevelUpdate(LandingScreenState& state, const InputLevelData& frame);
    static void onTransferFunctionUpdate(LandingScreenState& state, const TransferFunctionData& frame);
    static void updateRouting(LandingScreenState& state);
    // Never fails: a failure becomes a toast.
    static QCoro::Task<void> ensureProviderReady(LandingScreenState& state);
    static QCoro::Task<void> applyFixedRouting(LandingScreenState& state, AudioDeviceProvider& provider, QString deviceId);
    // Toasts a failure, then passes it on.
    static void ensureAudioSessionConfigured(LandingScreenState& state, bool force = false);
    // The change as a state update while mounted, directly otherwise.
    static void setState(LandingScreenState& state, const std::function<void()>& change);
    // Only while mounted.
    static void toast(const LandingScreenState& state, const QString& message);
};

// Settings of the lab screen: the load at its start and every change made on it.
struct SettingsActions {
    static QCoro::Task<void> loadLandingSettings(LandingScreenState& state);
    static QCoro::Task<void> setAnalysisMode(LandingScreenState& state, LandingAnalysisMode mode, bool store);
    static void autoSwitchToTfDualIfNeeded(LandingScreenState& state);
    // Refused with a toast while the analysis runs or starts, unless the size stays.
    static QCoro::Task<void> setAnalysisFftSize(LandingScreenState& state, int size);
    static void onMagnitudeCurveColorChanged(LandingScreenState& state, const QColor& color);
    static void onPhaseCurveColorChanged(LandingScreenState& state, const QColor& color);
    static void onShowCoherenceOverlayChanged(LandingScreenState& state, bool on);
    static void onShowInstantDelayOverlayChanged(LandingScreenState& state, bool on);
    static void onMagnitudeCoherenceChanged(LandingScreenState& state, bool hide, double threshold);
    static void onSmoothingChanged(LandingScreenState& state, int divisions);
    static void onAveragingChanged(LandingScreenState& state, double seconds);
    static void setMagnitudeAxisRange(LandingScreenState& state, bool store, double min, double max);
    // Axis gestures: d down positive, h the chart height in the same units.
    static void onAxisMinDrag(LandingScreenState& state, double d, double h);
    static void onAxisMaxDrag(LandingScreenState& state, double d, double h);
    static void onAxisPanEnd(LandingScreenState& state);
    static void onAxisDoubleTapReset(LandingScreenState& state);
    // The gear button: readiness, then the tuning dialog with the lab's values and actions.
    static QCoro::Task<void> openRealtimeTuningDialog(LandingScreenState& state);
};

// The analysis button.
struct AnalysisActions {
    static QCoro::Task<bool> startAnalysisInternal(LandingScreenState& state);
    static QCoro::Task<void> toggleAnalysis(LandingScreenState& state);
    static QCoro::Task<void> toggleStartStopUnified(LandingScreenState& state);
    // The running capture broke off (a device went away, or the interface lost samples): the lab stops measuring
    // and playing and says which.
    static QCoro::Task<void> stopAfterCaptureLoss(LandingScreenState& state, QString reason);
    static void noticeSharedInterfaceFormat(LandingScreenState& state);
    // 44100 Hz reads "44,1" in every language.
    static QString kilohertzText(int sampleRate);
};

// The pink-noise button and the generator level.
struct GeneratorActions {
    static constexpr Millis kTransportLimit{12000};

    static QCoro::Task<void> toggleGenerator(LandingScreenState& state);
    static QCoro::Task<void> startGenerator(LandingScreenState& state);
    static QCoro::Task<void> stopGenerator(LandingScreenState& state);
    static QCoro::Task<void> recoverGeneratorAfterTimeout(LandingScreenState& state);
    static QCoro::Task<void> loadGeneratorVolume(LandingScreenState& state);
    static void onGeneratorVolumeChanged(LandingScreenState& state, double level);
    static QCoro::Task<void> applyGeneratorVolume(LandingScreenState& state, double level);
};

// Stops the audio when the application goes to the background and restarts it on return.
struct LifecycleActions {
    static constexpr int kResumeWaits = 50;
    static constexpr Millis kResumeWait{50};

    static void handleLifecycleChange(LandingScreenState& state, AppLifecycleState lifecycle);
    static QCoro::Task<void> handleLifecycleAudioShutdown(LandingScreenState& state);
    static QCoro::Task<void> handleLifecycleAudioResume(LandingScreenState& state);
};

}  // namespace quorvalen
