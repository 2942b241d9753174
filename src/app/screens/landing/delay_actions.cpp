/*
 * Finds the delay between reference and measurement from the analyser's live frames and sets it as
 * the reference alignment. A measurement gathers estimates until there are enough or time runs
 * out, looks for a value they agree on, stores it in the state and asks in a dialog whether to
 * insert it; typed and reset delays go straight to the controller. The measuring coroutine
 * suspends twice, and the screen may be destroyed during either wait, so a guard pointer is tested
 * before the state is used again.
 */
#include "screens/landing/delay_actions.h"

#include <QPointer>
#include <cmath>
#include <exception>
#include <vector>

#include "core/async/shared_completion.h"
#include "screens/landing/dialogs/delay_measured_dialog.h"
#include "screens/landing/landing_actions.h"
#include "services/audio_device_provider.h"
#include "screens/landing/landing_screen_state.h"
#include "utils/delay_estimate_collector.h"
#include "utils/landing_texts.h"

namespace quorvalen {

QCoro::Task<void> DelayActions::measureDelayFromStreaming(LandingScreenState& state) {
    if (state.isMeasuringDelay) co_return;
    AudioAnalysisService& analyser = state.controller().analysisService();
    if (state.isAnalysisTransitioning || !state.isAnalyzing || !analyser.isRunning()) {
        LandingActions::toast(state, LandingTexts::delayRequiresAnalysis());
        co_return;
    }
    if (state.analysisMode == LandingAnalysisMode::rtaSimple) {
        LandingActions::toast(state, LandingTexts::delayRequiresTfMode());
        co_return;
    }
    if (state.analysisMode == LandingAnalysisMode::tfInternalRef) {
        if (!state.isGeneratorOn) {
            LandingActions::toast(state, LandingTexts::delayRequiresGenerator());
            co_return;
        }
        if (analyser.sampleRate() != 48000) {
            LandingActions::toast(state, LandingTexts::delayStrict48kRequired());
            co_return;
        }
    }
    // From here on each exit with the screen still alive must run cleanup, or the flag stays set
    // and later calls return at the first line.
    LandingActions::setState(state, [&] { state.isMeasuringDelay = true; });
    QPointer<LandingScreenState> self(&state);
    QMetaObject::Connection subscription;
    TimerHandle timer;
    // Leaves the state and analyser alone once the screen is gone. Otherwise estimation goes back
    // to what the overlay needs rather than simply off, since the overlay uses the same switch.
    auto cleanup = [&] {
        timer.cancel();
        QObject::disconnect(subscription);
        if (!self) return;
        LandingActions::setState(state, [&] { state.isMeasuringDelay = false; });
        analyser.setStreamingDelayEstimationEnabled(state.showInstantDelayOverlay);
    };
    try {
        analyser.setStreamingDelayEstimationEnabled(true);
        analyser.restartStreamingDelayEstimation();
        // The estimates are taken behind the alignment the analyser applies, which it may have found itself and
        // may move while they are collected: each is added to the alignment its frame was taken behind.
        const double startAlignment = analyser.referenceAlignmentMilliseconds() / 1000.0;
        // Shared ownership, because the frame slot and the timer callback hold the collector as
        // well as this coroutine.
        auto collector = std::make_shared<DelayEstimateCollector>(kTargetEstimates, 0.0, analyser.delayEstimateEpoch());
        SharedCompletion<std::vector<double>> collected;
        auto values = [collector] { return std::vector<double>(collector->samples().begin(), collector->samples().end()); };
        subscription = QObject::connect(&analyser, &AudioAnalysisService::transferFunctionFrame, &state,
                                        [collector, collected, values, startAlignment](const TransferFunctionData& frame) mutable {
                                            if (collected.isFinished()) return;
                                            // A frame taken behind 5 ms of alignment with an
                                            // estimate of 2 ms counts as 7 ms, so samples stay
                                            // comparable if the alignment moves.
                                            const double alignment = frame.referenceAlignmentSeconds.value_or(startAlignment);
                                            std::optional<double> delay = frame.streamingDelaySeconds;
                                            if (delay) *delay += alignment;
                                            if (collector->add(frame.delayEstimateEpoch, delay) &&
                                                int(collector->samples().size()) >= kTargetEstimates)
                                                collected.complete(values());
                                        });
        // On timeout the wait ends with whatever was gathered, perhaps nothing; the count check
        // below turns that into a toast.
        timer = state.scheduler().singleShot(kCollectionLimit, [collected, values]() mutable { collected.complete(values()); });
        const std::vector<double> estimates = co_await collected.future();
        if (!self) co_return;  // the screen and its analyser are gone
        timer.cancel();
        QObject::disconnect(subscription);
        if (!state.mounted()) {
            cleanup();
            co_return;
        }
        if (int(estimates.size()) < kTargetEstimates) {
            LandingActions::toast(state, state.referenceReady ? LandingTexts::delayMeasureFailed()
                                                              : LandingTexts::delayReferenceUnavailable());
            cleanup();
            co_return;
        }
        const std::optional<double> agreed = findAgreedDelaySeconds(estimates);
        if (!agreed) {
            LandingActions::toast(state, LandingTexts::delayMeasureUnstable());
            cleanup();
            co_return;
        }
        const int rate = analyser.sampleRate();
        // The sample count is stored with the rate it was worked out at, as it means nothing
        // without it: 0.0105 s at 48000 is 504 samples.
        LandingActions::setState(state, [&] {
            state.measuredDelaySeconds = *agreed;
            state.measuredDelaySamples = int(std::lround(*agreed * rate));
            state.measuredDelaySampleRate = rate;
        });
        // The dialog gets the difference from the applied delay: 12 ms measured with 10 ms applied
        // shows as 2 ms. The measuring flag stays set while it is open, so a second measurement
        // cannot start.
        const bool insert = co_await showDelayMeasuredDialog(state.screen(), *agreed - state.appliedDelaySeconds.value_or(0.0));
        if (!self) co_return;
        if (insert) insertMeasuredDelay(state);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

// The measured delay already includes the alignment in force while measuring, so it replaces that
// alignment and is not added to it. Without a complete measurement nothing happens.
void DelayActions::insertMeasuredDelay(LandingScreenState& state) {
    if (!state.measuredDelaySeconds || !state.measuredDelaySamples || !state.measuredDelaySampleRate) return;
    state.controller().setReferenceAlignmentSamples(*state.measuredDelaySamples, *state.measuredDelaySampleRate);
    LandingActions::setState(state, [&] { state.appliedDelaySeconds = state.measuredDelaySeconds; });
    LandingActions::toast(state, LandingTexts::delayAppliedResult(*state.measuredDelaySeconds));
}

void DelayActions::applyManualDelayMs(LandingScreenState& state, double milliseconds) {
    // NaN and infinities become 0 before clamping; 2000 becomes 1500 and -3 becomes 0.
    const double ms = std::isfinite(milliseconds) ? std::clamp(milliseconds, 0.0, kMaxManualMs) : 0.0;
    state.controller().setReferenceAlignmentMilliseconds(ms);
    LandingActions::setState(state, [&] { state.appliedDelaySeconds = ms / 1000.0; });
    LandingActions::toast(state, LandingTexts::delayAppliedResult(ms / 1000.0));
}

void DelayActions::resetAppliedDelay(LandingScreenState& state) {
    // Zero samples is no delay at any rate, so the fallback rate does not affect the result. The
    // stored measurement is kept and can still be inserted afterwards.
    state.controller().setReferenceAlignmentSamples(0, state.measuredDelaySampleRate.value_or(48000));
    LandingActions::setState(state, [&] { state.appliedDelaySeconds.reset(); });
    LandingActions::toast(state, LandingTexts::delayResetDone());
}

}  // namespace quorvalen
