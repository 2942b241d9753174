#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "screens/landing/audio_session.h"
#include "services/audio_analysis_service.h"
#include "services/audio_playback_service.h"
#include "services/audio_reference_service.h"
#include "services/delay_measurement_service.h"
#include "services/duplex_noise_stream.h"

namespace quorvalen {

class AudioDeviceProvider;
class PreferenceStore;
class MicrophoneCalibrationProfile;
namespace platform {
class AudioPlayerFactory;
}

// An audio session call failed; the message is the platform's.
class AudioSessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lab's audio engine room: the analyser, the internal reference stream and the generator,
// bound to the device catalogue. The owner keeps the running flags; the controller keeps the
// mode, the binding, the routing signature and the frame subscriptions.
class LandingController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kGeneratorVolumeKey = "generator_volume";
    static constexpr const char* kDefaultRoutingSignature = "default:left:right";

    struct Dependencies {
        Scheduler* scheduler = nullptr;
        PreferenceStore* preferences = nullptr;
        AnalysisRecorderFactory recorders;
        AudioReferenceService::AssetLoader referenceAsset;
        std::shared_ptr<platform::AudioPlayerFactory> players;
        // The desktop session when none is given.
        std::shared_ptr<AudioSession> audioSession;
    };

    explicit LandingController(Dependencies dependencies, QObject* parent = nullptr);
    ~LandingController() override;

    void initialize(int fftSize, LandingAnalysisMode mode, int smoothingDivisions, double averagingTauSeconds);

    // Binding. The listener runs on every change of the provider until it is removed or replaced.
    void setDeviceProvider(AudioDeviceProvider* provider, std::function<void()> listener);
    void removeDeviceProviderListener();
    void offerExclusiveCapture(AudioDeviceProvider& provider);
    void updateRouting();
    // Selects the input, then routes measurement and reference to it on the sides of sidesOf.
    static QCoro::Task<void> applyFixedRouting(AudioDeviceProvider& provider, QString deviceId);
    bool isSelectedInputLikelyInternal() const;

    // Analysis.
    void setAnalysisMode(LandingAnalysisMode mode);
    void setAnalysisFftSize(int size);
    void setMeasurementMicrophoneCalibration(const std::optional<MicrophoneCalibrationProfile>& profile);
    void setReferenceAlignmentSamples(int samples, int sampleRate);
    void setReferenceAlignmentMilliseconds(double milliseconds);
    // alignmentListener hears the delay the analyser found and applied by itself, in seconds; lossListener
    // hears why a running capture broke off (the analyser has stopped by then).
    void attachStreams(std::function<void(const InputLevelData&)> levelListener,
                       std::function<void(const TransferFunctionData&)> transferListener,
                       std::function<void(double)> alignmentListener = {},
                       std::function<void(const QString&)> lossListener = {});
    void detachStreams();
    QCoro::Task<void> startAnalysis();
    QCoro::Task<void> stopAnalysis();
    void setReferenceEnabled(bool enabled);

    // Generator. In the internal-reference mode, where the gateway serves, its noise is the duplex
    // stream's, so the analyser's reference is what was sent; elsewhere the noise asset is played.
    QCoro::Task<void> startGenerator(double level);
    QCoro::Task<void> stopGenerator();
    // The level of whichever noise the generator plays (the asset playback's is set apart).
    void setNoiseLevel(double level);
    bool isGeneratorOnDuplex() const { return generatorOnDuplex_; }
    std::optional<double> loadGeneratorVolume() const;
    void saveGeneratorVolume(double level) const;

    // Audio session.
    static const AudioSessionConfiguration& audioSessionConfiguration();
    static bool mixesWithOtherApps(const std::optional<AudioSessionConfiguration>& configuration);
    // Throws AudioSessionError when the session cannot be activated.
    void ensureAudioSessionConfigured(bool force);

    void dispose();

    AudioAnalysisService& analysisService() { return *analysis_; }
    AudioReferenceService& referenceService() { return *reference_; }
    // None until a device provider with the gateway is bound.
    DuplexNoiseStream* duplexNoise() { return duplex_.get(); }
    AudioPlaybackService& playbackService() { return *playback_; }
    DelayMeasurementService& delayMeasurementService() { return *delayMeasurement_; }
    LandingAnalysisMode analysisMode() const { return mode_; }
    const std::optional<QString>& routingSignature() const { return routingSignature_; }
    AudioDeviceProvider* deviceProvider() const { return provider_; }
    AudioSession& audioSession() { return *session_; }

    // The input sides of the provider's routings; a reference missing or on the measurement's side
    // takes the other side.
    struct Sides {
        ChannelSide measurement = ChannelSide::left;
        ChannelSide reference = ChannelSide::right;
    };
    static Sides sidesOf(const AudioDeviceProvider& provider);

private:
    std::optional<AudioDevice> routedInput() const;
    QString signatureFor(const std::optional<AudioDevice>& device, const Sides& sides) const;
    void applyReferenceSourceForMode();
    void syncPlaybackOutput();
    void setMeasuring(bool measuring);
    void offerDuplex(AudioDevicesFfiService& gateway);
    // A generator left on moves to the noise the new mode measures against.
    QCoro::Task<void> moveGenerator();

    Dependencies deps_;
    // The reference stream and the duplex outlive the analyser that listens to them.
    std::unique_ptr<AudioReferenceService> reference_;
    std::unique_ptr<DuplexNoiseStream> duplex_;
    std::unique_ptr<AudioAnalysisService> analysis_;
    std::unique_ptr<AudioPlaybackService> playback_;
    std::unique_ptr<DelayMeasurementService> delayMeasurement_;
    std::shared_ptr<AudioSession> session_;
    QPointer<AudioDeviceProvider> provider_;
    QMetaObject::Connection providerConnection_;
    QMetaObject::Connection levelSubscription_;
    QMetaObject::Connection transferSubscription_;
    QMetaObject::Connection alignmentSubscription_;
    QMetaObject::Connection lossSubscription_;
    std::optional<QString> routingSignature_;
    LandingAnalysisMode mode_ = LandingAnalysisMode::tfDual;
    bool hasExclusiveCapture_ = false;
    bool generatorOn_ = false;
    bool generatorOnDuplex_ = false;
    double generatorLevel_ = 0.5;
    bool disposed_ = false;
    // The analysis this controller started counts as the main measurement until it stops.
    bool measuring_ = false;
};

}  // namespace quorvalen
