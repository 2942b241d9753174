/*
 * Runs the audio side of a measurement screen: it turns the device provider's selection into
 * analyser routing, starts and stops the analysis, and plays the noise either over the duplex
 * stream or as an asset through playback. The mode kept here decides the analyser mode, the
 * reference source and the noise path, so a mode change can restart a running generator. The
 * provider's gateway brings exclusive capture and the duplex stream; they are offered when a
 * provider is bound and again at a start while still lacking. Coroutines that touch members after
 * an await check a QPointer first, because the controller may be gone by then.
 */
#include "screens/landing/landing_controller.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/async/detach.h"
#include "core/storage/preference_store.h"
#include "models/microphone_calibration_profile.h"
#include "services/audio_device_provider.h"
#include "services/exclusive_capture_device.h"
#include "services/main_measurement_activity.h"
#include "services/windows_exclusive_capture.h"

namespace quorvalen {

namespace {

constexpr const char* kControllerTag = "landing_controller:";

// Any mode other than rtaSimple runs the analyser as tfDual; such modes differ only in the
// reference source chosen below.
AnalysisMode analyserModeFor(LandingAnalysisMode mode) {
    return mode == LandingAnalysisMode::rtaSimple ? AnalysisMode::rtaSimple : AnalysisMode::tfDual;
}

// tfInternalRef alone reads the reference from the service stream; any other mode, rtaSimple
// included, gets the right input.
AudioReferenceSource referenceSourceFor(LandingAnalysisMode mode) {
    return mode == LandingAnalysisMode::tfInternalRef ? AudioReferenceSource::serviceStream
                                                      : AudioReferenceSource::inputRight;
}

}  // namespace

LandingController::LandingController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    // The scheduler is dereferenced for the services built below, so the caller must supply one.
    Q_ASSERT(deps_.scheduler);
    reference_ = std::make_unique<AudioReferenceService>(*deps_.scheduler, deps_.referenceAsset);
    analysis_ = std::make_unique<AudioAnalysisService>(*deps_.scheduler, deps_.recorders);
    playback_ = std::make_unique<AudioPlaybackService>(*deps_.scheduler, deps_.players);
    delayMeasurement_ = std::make_unique<DelayMeasurementService>(deps_.players, deps_.recorders);
    // A session passed in stays shared with its giver; otherwise one is created here, so
    // ensureAudioSessionConfigured can dereference session_ unchecked.
    session_ = deps_.audioSession ? deps_.audioSession : std::make_shared<AudioSession>();
}

// Does nothing more if dispose was already called, since that returns early the second time.
LandingController::~LandingController() { dispose(); }

// The size goes to the analyser as given, while setAnalysisFftSize normalizes it first.
void LandingController::initialize(int fftSize, LandingAnalysisMode mode, int smoothingDivisions,
                                   double averagingTauSeconds) {
    mode_ = mode;
    analysis_->setReferenceService(reference_.get());
    analysis_->setReferenceSource(referenceSourceFor(mode));
    analysis_->setFftSize(fftSize);
    analysis_->setAnalysisMode(analyserModeFor(mode));
    analysis_->setTransferFunctionOctaveSmoothingDivisions(smoothingDivisions);
    analysis_->setTransferFunctionAveragingTau(averagingTauSeconds);
}

// ---- binding ----

void LandingController::setDeviceProvider(AudioDeviceProvider* provider, std::function<void()> listener) {
    // The old connection goes first, so at most one provider listener is connected at a time.
    removeDeviceProviderListener();
    provider_ = provider;
    // Forgetting the signature makes the next updateRouting apply its result even if the new
    // provider yields the same device and sides.
    routingSignature_.reset();
    // Null is allowed and just unbinds; routedInput then reports no device.
    if (!provider) return;
    if (listener) providerConnection_ = connect(provider, &AudioDeviceProvider::changed, this, std::move(listener));
    offerExclusiveCapture(*provider);
}

void LandingController::removeDeviceProviderListener() {
    if (providerConnection_) disconnect(providerConnection_);
    providerConnection_ = {};
}

void LandingController::offerExclusiveCapture(AudioDeviceProvider& provider) {
    AudioDevicesFfiService* gateway = provider.ffiService();
    // Without a gateway hasExclusiveCapture_ stays false, which is what makes startAnalysis and
    // startGenerator offer again later.
    if (!gateway) return;
    analysis_->setExclusiveCapture(std::make_shared<WindowsExclusiveCapture>(
        std::make_shared<FfiExclusiveCaptureDevice>(*gateway), *deps_.scheduler, WindowsExclusiveCapture::kPollInterval,
        WindowsExclusiveCapture::kSilenceLimit));
    hasExclusiveCapture_ = true;
    offerDuplex(*gateway);
}

void LandingController::offerDuplex(AudioDevicesFfiService& gateway) {
    // Created once and then kept, so a repeated offer does not destroy a stream that may be
    // playing.
    if (duplex_) return;
    duplex_ = std::make_unique<DuplexNoiseStream>(std::make_shared<FfiDuplexDevice>(gateway), *deps_.scheduler);
    analysis_->setDuplexStream(duplex_.get());
}

// Measurement falls back to left. The two sides always differ: with both routed to right,
// measurement keeps right and the reference moves to left.
LandingController::Sides LandingController::sidesOf(const AudioDeviceProvider& provider) {
    Sides sides;
    const auto& measurement = provider.measurementRouting();
    sides.measurement = measurement && measurement->channelSide ? *measurement->channelSide : ChannelSide::left;
    const auto& reference = provider.referenceRouting();
    const std::optional<ChannelSide> referenceSide = reference ? reference->channelSide : std::nullopt;
    sides.reference =
        referenceSide && *referenceSide != sides.measurement ? *referenceSide : otherSide(sides.measurement);
    return sides;
}

// The selected input, else the first; none without provider or inputs.
std::optional<AudioDevice> LandingController::routedInput() const {
    if (!provider_ || provider_->inputDevices().isEmpty()) return std::nullopt;
    const auto& inputs = provider_->inputDevices();
    const QString id = provider_->selectedInputDeviceId().value_or(inputs.front().id);
    const auto it = std::find_if(inputs.begin(), inputs.end(), [&](const AudioDevice& d) { return d.id == id; });
    // A selected id that is no longer in the list falls back to the first input instead of leaving
    // the analyser without one.
    return it != inputs.end() ? *it : inputs.front();
}

// Device id, measurement side and reference side joined by colons, so a change in any of the three
// counts as new routing. Without a device a fixed text stands in and the sides play no part.
QString LandingController::signatureFor(const std::optional<AudioDevice>& device, const Sides& sides) const {
    if (!device) return QString::fromLatin1(kDefaultRoutingSignature);
    return device->id + QLatin1Char(':') + channelSideName(sides.measurement) + QLatin1Char(':') +
           channelSideName(sides.reference);
}

void LandingController::updateRouting() {
    // While the provider loads, the present routing stays; a later call has to apply the result.
    if (provider_ && provider_->isLoading()) return;
    const std::optional<AudioDevice> device = routedInput();
    const Sides sides = device ? sidesOf(*provider_) : Sides{};
    const QString signature = signatureFor(device, sides);
    // Equal signatures end the call here, so provider changes that don't affect the routing leave
    // the analyser untouched.
    if (routingSignature_ == signature) return;
    applyReferenceSourceForMode();
    if (!device) {
        analysis_->clearInputDevice();
    } else {
        analysis_->setInputDevice(device->id, device->name);
    }
    analysis_->setMeasurementInputSide(sides.measurement);
    analysis_->setReferenceInputSide(sides.reference);
    applyReferenceSourceForMode();
    // Stored last, so that if a setter above throws, the next call does not mistake the routing
    // for applied.
    routingSignature_ = signature;
    qInfo().noquote() << kControllerTag << "routing applied" << signature;
}

QCoro::Task<void> LandingController::applyFixedRouting(AudioDeviceProvider& provider, QString deviceId) {
    // Read before the provider is changed, because the setters below overwrite the routings these
    // sides are derived from. Only the provider changes here; the analyser follows through
    // updateRouting.
    const Sides sides = sidesOf(provider);
    provider.selectInputDevice(deviceId);
    provider.setMeasurementRouting(ChannelRouting::inputDevice(deviceId, sides.measurement));
    provider.setReferenceRouting(ChannelRouting::inputDevice(deviceId, sides.reference));
    co_return;
}

// Answers true when there is no provider or no input to judge. With nothing selected, the first
// input is judged, the same one routedInput would pick.
bool LandingController::isSelectedInputLikelyInternal() const {
    if (!provider_) return true;
    std::optional<AudioDevice> device = provider_->selectedInputDevice();
    if (!device && !provider_->inputDevices().isEmpty()) device = provider_->inputDevices().front();
    if (!device) return true;
    return AudioDeviceService::looksLikeInternalInput(device->id, device->name);
}

// ---- analysis ----

void LandingController::applyReferenceSourceForMode() { analysis_->setReferenceSource(referenceSourceFor(mode_)); }

void LandingController::setAnalysisMode(LandingAnalysisMode mode) {
    mode_ = mode;
    analysis_->setAnalysisMode(analyserModeFor(mode));
    applyReferenceSourceForMode();
    // Only tfInternalRef plays over the duplex. If the asset is playing and the mode becomes
    // tfInternalRef, the generator moves to the duplex, and leaving that mode moves it back.
    const bool wantsDuplex = duplex_ && mode_ == LandingAnalysisMode::tfInternalRef;
    // Detached, so this method returns before the noise has stopped and started again.
    if (generatorOn_ && wantsDuplex != generatorOnDuplex_) detach(moveGenerator(), "landing_controller");
}

// Stops the noise and starts it again at the level it had; startGenerator then picks the path from
// the mode in force at that moment.
QCoro::Task<void> LandingController::moveGenerator() {
    QPointer<LandingController> self(this);
    const double level = generatorLevel_;
    co_await stopGenerator();
    // Two separate cases: the object may have been destroyed during the await, or still exist but
    // be disposed, when its services must not be started again.
    if (!self || disposed_) co_return;
    co_await startGenerator(level);
}

void LandingController::setAnalysisFftSize(int size) { analysis_->setFftSize(AnalysisFftConfig::normalize(size)); }

void LandingController::setMeasurementMicrophoneCalibration(
    const std::optional<MicrophoneCalibrationProfile>& profile) {
    // An empty profile removes the calibration in use rather than leaving the previous one.
    if (profile)
        analysis_->setMeasurementCalibration(profile);
    else
        analysis_->clearMeasurementMicrophoneCalibration();
}

void LandingController::setReferenceAlignmentSamples(int samples, int sampleRate) {
    analysis_->setReferenceAlignmentSamples(samples, sampleRate);
}

void LandingController::setReferenceAlignmentMilliseconds(double milliseconds) {
    analysis_->setReferenceAlignmentMilliseconds(milliseconds);
}

void LandingController::attachStreams(std::function<void(const InputLevelData&)> levelListener,
                                      std::function<void(const TransferFunctionData&)> transferListener,
                                      std::function<void(double)> alignmentListener,
                                      std::function<void(const QString&)> lossListener) {
    // The four connections are replaced as a set: a listener left empty ends up unconnected, even
    // if one was attached before.
    detachStreams();
    if (lossListener)
        lossSubscription_ = connect(analysis_.get(), &AudioAnalysisService::analysisStopped, this, std::move(lossListener));
    if (alignmentListener)
        alignmentSubscription_ = connect(analysis_.get(), &AudioAnalysisService::referenceAlignmentFound, this,
                                         [listener = std::move(alignmentListener)](int samples, int rate) {
                                             // Converts samples to seconds: 480 samples at 48000
                                             // Hz give 0.01. The cast keeps the division from
                                             // being an integer one, which would yield 0 here.
                                             listener(double(samples) / rate);
                                         });
    if (transferListener)
        transferSubscription_ =
            connect(analysis_.get(), &AudioAnalysisService::transferFunctionFrame, this, std::move(transferListener));
    if (levelListener)
        levelSubscription_ = connect(analysis_.get(), &AudioAnalysisService::levelFrame, this, std::move(levelListener));
}

void LandingController::detachStreams() {
    if (transferSubscription_) disconnect(transferSubscription_);
    if (levelSubscription_) disconnect(levelSubscription_);
    if (alignmentSubscription_) disconnect(alignmentSubscription_);
    if (lossSubscription_) disconnect(lossSubscription_);
    // Emptied handles make a repeated call harmless; attachStreams and dispose both come through
    // here.
    alignmentSubscription_ = {};
    lossSubscription_ = {};
    transferSubscription_ = {};
    levelSubscription_ = {};
}

QCoro::Task<void> LandingController::startAnalysis() {
    // The gateway may not have been available when the provider was bound, so the offer is
    // repeated before capture starts.
    if (provider_ && !hasExclusiveCapture_) offerExclusiveCapture(*provider_);
    // Set before the start, and on only for tfDual; stopAnalysis turns it off again.
    analysis_->setReferenceEnabled(analysis_->analysisMode() == AnalysisMode::tfDual);
    QPointer<LandingController> self(this);
    co_await analysis_->startAnalysis();
    if (!self) co_return;
    // Reached only once the start has completed; if it throws, no measurement is reported as
    // begun.
    setMeasuring(true);
    // A generator that started before the gateway served plays the asset, which the duplex does not send.
    if (generatorOn_ && !generatorOnDuplex_ && analysis_->capturesFromDuplex()) detach(moveGenerator(), "landing_controller");
}

QCoro::Task<void> LandingController::stopAnalysis() {
    QPointer<LandingController> self(this);
    // Cleared before the await, so the measurement counts as ended even if stopping the analyser
    // throws.
    setMeasuring(false);
    co_await analysis_->stopAnalysis();
    if (self && analysis_) analysis_->setReferenceEnabled(false);
}

void LandingController::setReferenceEnabled(bool enabled) { analysis_->setReferenceEnabled(enabled); }

// ---- generator ----

void LandingController::syncPlaybackOutput() {
    const std::optional<AudioDevice> device = provider_ ? provider_->selectedOutputDevice() : std::nullopt;
    AudioDevicesFfiService* gateway = provider_ ? provider_->ffiService() : nullptr;
    try {
        playback_->setOutputDevice(device, gateway);
    } catch (const std::exception& error) {
        qWarning().noquote() << kControllerTag << "Failed to configure playback output device: " + QString(error.what());
        // Rethrown after logging, so startGenerator breaks off before playing and its caller
        // learns of the failure.
        throw;
    }
}

// Tries the duplex first when the mode is tfInternalRef and a duplex exists; otherwise, or if that
// start fails, plays the reference's PCM data through playback.
QCoro::Task<void> LandingController::startGenerator(double level) {
    QPointer<LandingController> self(this);
    generatorLevel_ = level;
    reference_->setVolume(level);
    if (provider_ && !hasExclusiveCapture_) offerExclusiveCapture(*provider_);
    if (duplex_ && mode_ == LandingAnalysisMode::tfInternalRef) {
        syncPlaybackOutput();
        // On the analyser's input, so that an analysis started later finds the stream on it already.
        const std::optional<AudioDevice> input = routedInput();
        if (duplex_->startNoise(level, input ? std::optional<QString>(input->name) : std::nullopt)) {
            generatorOn_ = generatorOnDuplex_ = true;
            // The duplex carries the noise alone, so neither the reference service nor playback is
            // started on this path.
            co_return;
        }
        qWarning().noquote() << kControllerTag << "the duplex noise did not start; the noise asset plays instead";
    }
    reference_->start();
    // The level is set before playback starts, so the noise does not begin at an earlier volume.
    co_await playback_->setVolume(level);
    if (!self) co_return;
    syncPlaybackOutput();
    co_await playback_->start(reference_->pcmData());
    // Set only after playback has started; a throw above skips it.
    if (self) generatorOn_ = true;
}

QCoro::Task<void> LandingController::stopGenerator() {
    // Cleared before the await, so a mode change made while playback is stopping does not see a
    // running generator and move it. Both paths are then stopped, whichever was playing.
    generatorOn_ = generatorOnDuplex_ = false;
    if (duplex_) duplex_->stopNoise();
    reference_->stop();
    co_await playback_->forceStop();
}

void LandingController::setNoiseLevel(double level) {
    // Remembered so that moveGenerator can restart at this level.
    generatorLevel_ = level;
    reference_->setVolume(level);
    if (duplex_) duplex_->setLevel(level);
}

std::optional<double> LandingController::loadGeneratorVolume() const {
    if (!deps_.preferences) return std::nullopt;
    const std::optional<double> stored = deps_.preferences->getDouble(kGeneratorVolumeKey);
    // NaN needs its own check, because std::clamp would pass it through unchanged.
    if (!stored || std::isnan(*stored)) return std::nullopt;
    // A stored value outside the range is pulled in, so 1.7 loads as 1.0.
    return std::clamp(*stored, 0.0, 1.0);
}

void LandingController::saveGeneratorVolume(double level) const {
    // NaN is not written, so the value stored before survives. A failed write is only logged.
    if (!deps_.preferences || std::isnan(level)) return;
    if (!deps_.preferences->setDouble(kGeneratorVolumeKey, std::clamp(level, 0.0, 1.0)))
        qWarning().noquote() << kControllerTag << "cannot store" << kGeneratorVolumeKey;
}

// ---- audio session ----

const AudioSessionConfiguration& LandingController::audioSessionConfiguration() {
    static const AudioSessionConfiguration configuration;
    return configuration;
}

bool LandingController::mixesWithOtherApps(const std::optional<AudioSessionConfiguration>& configuration) {
    // No configuration counts as not mixing; ensureAudioSessionConfigured checks for that case
    // itself.
    return configuration && (configuration->categoryOptions & AudioSessionConfiguration::kMixWithOthers) != 0;
}

void LandingController::ensureAudioSessionConfigured(bool force) {
    AudioSession& session = *session_;
    // A session that mixes with other apps is reconfigured even without force; one with any other
    // configuration keeps it and is only activated.
    const bool reconfigure = force || mixesWithOtherApps(session.configuration());
    if (reconfigure) session.setActive(false);  // a refusal here changes nothing
    if (reconfigure || !session.configuration()) session.configure(audioSessionConfiguration());
    // Activation is requested on each call, also when the configuration was left alone, and a
    // refusal reaches the caller as an exception.
    if (!session.setActive(true)) throw AudioSessionError("the audio session could not be activated");
}

// ---- tear-down ----

void LandingController::setMeasuring(bool measuring) {
    // Keeps began and ended in pairs: stopAnalysis followed by dispose reports a single end.
    if (measuring == measuring_) return;
    measuring_ = measuring;
    if (measuring) MainMeasurementActivity::began();
    else MainMeasurementActivity::ended();
}

void LandingController::dispose() {
    if (disposed_) return;
    // Set before the tear-down, so a second call returns at once and moveGenerator, resuming
    // later, does not start the noise again.
    disposed_ = true;
    setMeasuring(false);
    // Disconnected before the services are disposed, so signals they emit while closing do not
    // reach the listeners.
    detachStreams();
    removeDeviceProviderListener();
    analysis_->dispose();
    // The analyser was given plain pointers to the reference service and the duplex stream; both
    // are withdrawn before those two are shut down.
    analysis_->setReferenceService(nullptr);
    analysis_->setDuplexStream(nullptr);
    if (duplex_) duplex_->stopNoise();
    reference_->dispose();
    playback_->dispose();
    delayMeasurement_->dispose();
}

}  // namespace quorvalen
