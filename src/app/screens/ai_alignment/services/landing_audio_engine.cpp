/*
 * Runs the interface kind's measurement on a lab controller that the engine owns, and republishes
 * the controller's streams as alignment data. Call initialize() before startMeasurement(), since
 * it sets up the analysis and the device routing. Input levels become level frames, while one
 * transfer function result feeds both an alignment frame and a delay estimate. stopMeasurement()
 * undoes a start in reverse, and dispose() goes through it before closing the streams. The held
 * reference delay is separate state that counts only while the reference sits on the right input.
 */
#include "screens/ai_alignment/services/landing_audio_engine.h"

#include <QPointer>
#include <exception>

#include "services/analysis_frames.h"
#include "services/audio_analysis_service.h"
#include "services/audio_device_provider.h"
#include "services/landing_settings_service.h"

namespace quorvalen {

// Members initialise in declaration order, so preferences_ is copied out before dependencies is
// moved into the controller.
LandingAudioEngine::LandingAudioEngine(LandingController::Dependencies dependencies, QObject* parent)
    : DelayReadingEngine(parent),
      preferences_(dependencies.preferences),
      lab_(std::make_unique<LandingController>(std::move(dependencies))) {}

LandingAudioEngine::~LandingAudioEngine() {
    // The attached callbacks capture this engine, so they are detached before the controller is
    // disposed and the engine's members go away.
    lab_->detachStreams();
    lab_->dispose();
}

QCoro::Task<void> LandingAudioEngine::initialize(AudioDeviceProvider* provider) {
    lab_->initialize(kFftSize, LandingAnalysisMode::tfDual, 0, kAveragingTauSeconds);
    AudioAnalysisService& analysis = lab_->analysisService();
    if (preferences_) analysis.setDelayCalculation(LandingSettingsService(*preferences_).load().delayCalculation);
    analysis.setLongWindowsEnabled(false);
    LandingController* lab = lab_.get();
    // The callback captures the controller rather than the engine, because routing needs nothing
    // else.
    lab_->setDeviceProvider(provider, [lab] { lab->updateRouting(); });
    if (provider && !provider->isInitialized()) provider->initialize();
    lab_->updateRouting();
    co_return;
}

QCoro::Task<void> LandingAudioEngine::startMeasurement(const CaptureSignal& signal) {
    if (measuring_ || disposed_) co_return;
    signal.throwIfCancelled();
    // The engine can be deleted while a step is awaited. The guard is checked after each await
    // here, before any member is touched.
    QPointer<LandingAudioEngine> self(this);
    LandingController* lab = lab_.get();
    lab->ensureAudioSessionConfigured(true);
    lab->updateRouting();
    // The generator starts before the analysis, so the reference input already carries a signal
    // when analysis begins.
    co_await lab->startGenerator(kGeneratorLevel);
    if (!self) co_return;
    std::exception_ptr failure;
    try {
        co_await lab->startAnalysis();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Analysis failed with the generator already running, so the generator is stopped first. An
    // error from that stop is swallowed so that the caller gets the analysis error.
    if (failure) {
        try {
            co_await lab->stopGenerator();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    lab->attachStreams(
        [this](const InputLevelData& level) {
            emitLevel(AlignmentLevelFrame::fromRms(level.measurementRms, level.referenceRms, level.referenceReady));
        },
        [this](const TransferFunctionData& frame) {
            emitFrame(AlignmentTfFrame::fromTransferFunction(frame));
            emitDelayEstimate(DelayEstimate::fromTransferFunction(frame));
        });
    // Set only after both starts succeed and the streams are attached, so a failed start can
    // simply be tried again.
    measuring_ = true;
}

QCoro::Task<void> LandingAudioEngine::stopMeasurement() {
    if (!measuring_) co_return;
    // Cleared before the first await, so a second call made during the stop returns at once.
    // Errors from either stop step are ignored, so a failing analysis stop still lets the
    // generator be stopped.
    measuring_ = false;
    QPointer<LandingAudioEngine> self(this);
    LandingController* lab = lab_.get();
    lab->detachStreams();
    try {
        co_await lab->stopAnalysis();
    } catch (...) {
    }
    if (!self) co_return;
    try {
        co_await lab->stopGenerator();
    } catch (...) {
    }
}

QCoro::Task<void> LandingAudioEngine::dispose() {
    QPointer<LandingAudioEngine> self(this);
    co_await stopMeasurement();
    // Checked after the await because another dispose() may have finished in the meantime.
    if (!self || disposed_) co_return;
    disposed_ = true;
    lab_->removeDeviceProviderListener();
    lab_->dispose();
    closeStreams();
}

int LandingAudioEngine::sampleRate() const { return lab_->analysisService().sampleRate(); }
int LandingAudioEngine::delayEstimateEpoch() const { return lab_->analysisService().delayEstimateEpoch(); }
bool LandingAudioEngine::isDelayEstimationEnabled() const {
    return lab_->analysisService().streamingDelayEstimationEnabled();
}
void LandingAudioEngine::setDelayEstimationEnabled(bool enabled) {
    lab_->analysisService().setStreamingDelayEstimationEnabled(enabled);
}
void LandingAudioEngine::restartDelayEstimation() { lab_->analysisService().restartStreamingDelayEstimation(); }

bool LandingAudioEngine::referenceOnRightInput() const {
    const AudioDeviceProvider* provider = lab_->deviceProvider();
    // Without a provider or any listed input the right side is assumed, which matches
    // referenceSource().
    if (!provider || provider->inputDevices().isEmpty()) return true;
    return LandingController::sidesOf(*provider).reference == ChannelSide::right;
}

std::optional<double> LandingAudioEngine::referenceDelaySeconds() const {
    // The side is checked on each read, so a routing change hides the held delay without clearing
    // it.
    return referenceOnRightInput() ? heldReferenceDelay_ : std::nullopt;
}

// Negative counts, and a reference that is not on the right, become a hold of zero, which also
// removes an earlier hold. For example, 480 samples at a rate of 48000 are stored as 0.01 seconds.
// A rate of zero leaves no delay in seconds, which avoids the division.
void LandingAudioEngine::holdReferenceBack(int samples) {
    const int held = referenceOnRightInput() && samples > 0 ? samples : 0;
    const int rate = sampleRate();
    lab_->setReferenceAlignmentSamples(held, rate);
    heldReferenceDelay_ = held > 0 && rate > 0 ? std::optional<double>(double(held) / rate) : std::nullopt;
}

}  // namespace quorvalen
