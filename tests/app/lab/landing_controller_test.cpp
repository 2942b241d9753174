/*
 * Drives the landing controller against a hand-fed recorder, a virtual scheduler and preferences
 * in a temporary folder. Routing tests go from the device provider through updateRouting() to the
 * analysis service, while stream tests push PCM blocks into the recorder and watch what the
 * attached listeners receive. Starting and stopping are tracked tasks, so a test settles before it
 * looks at their result. The last test builds its own controller, since it needs an audio session
 * among the dependencies.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "lab_fakes.h"
#include "screens/landing/landing_controller.h"
#include "services/audio_device_provider.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

class LandingControllerTest : public ::testing::Test {
protected:
    LandingControllerTest() {
        LandingController::Dependencies deps;
        deps.scheduler = &scheduler;
        deps.preferences = &prefs;
        // Each call makes a new recorder, but all of them work on the fixture's state, so one push
        // reaches whichever recorder started the stream last.
        deps.recorders = [state = recorder]() -> std::unique_ptr<platform::AudioRecorder> {
            return std::make_unique<HandFedRecorder>(state);
        };
        // The asset is reported as missing, which is what makes startGenerator() fail further
        // down.
        deps.referenceAsset = [](const QString&) { return std::optional<QByteArray>(); };
        controller = std::make_unique<LandingController>(std::move(deps));
        controller->initialize(2048, LandingAnalysisMode::tfDual, 0, 0.5);
    }

    // A provider over the recorder plug-in listing the inputs; no gateway.
    std::unique_ptr<AudioDeviceProvider> providerWith(QList<platform::RecorderInputDevice> inputs) {
        // The listing has a state of its own, so the provider's inputs do not show up in the
        // recorder that the controller streams from.
        auto listing = std::make_shared<HandFedRecorder::State>();
        listing->inputs = std::move(inputs);
        auto service = std::make_unique<AudioDeviceService>(
            std::make_shared<HandFedRecorderFactory>(listing), &prefs,
            std::make_unique<AudioDevicesFfiService>([] { return std::unique_ptr<AudioDevicesBindings>(); }));
        auto provider = std::make_unique<AudioDeviceProvider>(std::move(service));
        provider->initialize();
        return provider;
    }

    void settle() {
        scheduler.runDue();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler scheduler;
    std::shared_ptr<HandFedRecorder::State> recorder = std::make_shared<HandFedRecorder::State>();
    // Declared last so that it is destroyed first: the controller holds plain pointers to the
    // scheduler and the preferences, and these must outlive it.
    std::unique_ptr<LandingController> controller;
};

}  // namespace

TEST_F(LandingControllerTest, WithoutProviderTheDefaultRoutingIsAppliedOnce) {
    AudioAnalysisService& analyser = controller->analysisService();
    // The analyser is given a wrong device and side first, so that the checks below show the
    // defaults being written and not just left as they were.
    analyser.setInputDevice("stale", "Stale");
    analyser.setMeasurementInputSide(ChannelSide::right);
    controller->updateRouting();
    EXPECT_EQ(controller->routingSignature(), QString("default:left:right"));
    EXPECT_FALSE(analyser.inputDevice());
    EXPECT_EQ(analyser.measurementInputSide(), ChannelSide::left);
    EXPECT_EQ(analyser.referenceInputSide(), ChannelSide::right);

    // This change goes past the controller, so the signature cannot reflect it. That the side
    // stays on the right shows that updateRouting() compares signatures and not the analyser's
    // actual state.
    analyser.setMeasurementInputSide(ChannelSide::right);
    controller->updateRouting();  // same signature: nothing applied
    EXPECT_EQ(analyser.measurementInputSide(), ChannelSide::right);
}

TEST_F(LandingControllerTest, TheSelectedInputAndItsSidesReachTheAnalyser) {
    auto provider = providerWith({{"builtin-mic", "Built-in Microphone"}, {"usb-2i2", "Scarlett 2i2 USB"}});
    ASSERT_EQ(provider->inputDevices().size(), 2);
    int notified = 0;
    controller->setDeviceProvider(provider.get(), [&] { ++notified; });
    provider->selectInputDevice("usb-2i2");
    provider->setMeasurementRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    // Both signals ask for the right channel of the same device. The measurement keeps it and the
    // reference goes to the left, which is why the signature ends in right:left.
    provider->setReferenceRouting(ChannelRouting::inputDevice("usb-2i2", ChannelSide::right));
    EXPECT_GT(notified, 0);

    controller->updateRouting();
    EXPECT_EQ(controller->routingSignature(), QString("usb-2i2:right:left"));
    AudioAnalysisService& analyser = controller->analysisService();
    ASSERT_TRUE(analyser.inputDevice());
    EXPECT_EQ(analyser.inputDevice()->identifier, "usb-2i2");
    EXPECT_EQ(analyser.inputDevice()->label, "Scarlett 2i2 USB");
    EXPECT_EQ(analyser.measurementInputSide(), ChannelSide::right);
    EXPECT_EQ(analyser.referenceInputSide(), ChannelSide::left);
    EXPECT_FALSE(controller->isSelectedInputLikelyInternal());

    // The fixed routing is written to the provider: it selects the device and puts the measurement
    // on the right and the reference on the left, where both were on the right before.
    track(controller->applyFixedRouting(*provider, "builtin-mic"));
    settle();
    EXPECT_EQ(provider->selectedInputDeviceId(), QString("builtin-mic"));
    EXPECT_EQ(provider->measurementRouting()->channelSide, ChannelSide::right);
    EXPECT_EQ(provider->referenceRouting()->channelSide, ChannelSide::left);
    EXPECT_TRUE(controller->isSelectedInputLikelyInternal());

    controller->removeDeviceProviderListener();
    // The provider is still attached here; only its notifications must have stopped.
    const int before = notified;
    provider->selectInputDevice("usb-2i2");
    EXPECT_EQ(notified, before);
    // Without a provider the signature is cleared, and the input counts as internal again although
    // a USB device was selected last.
    controller->setDeviceProvider(nullptr, {});
    EXPECT_FALSE(controller->routingSignature());
    EXPECT_TRUE(controller->isSelectedInputLikelyInternal());
}

TEST_F(LandingControllerTest, AProviderWithoutInputsCountsAsInternalAndDefaultRouting) {
    auto provider = providerWith({});
    controller->setDeviceProvider(provider.get(), {});
    EXPECT_TRUE(controller->isSelectedInputLikelyInternal());
    controller->updateRouting();
    EXPECT_EQ(controller->routingSignature(), QString("default:left:right"));
}

TEST_F(LandingControllerTest, ModesMapToAnalyserModeReferenceSourceAndReferenceUse) {
    struct Case {
        LandingAnalysisMode mode;
        AnalysisMode analyser;
        AudioReferenceSource source;
        bool referenceEnabled;
    };
    // The internal reference runs the same analyser mode as the dual one and differs only in its
    // source. The simple mode keeps the right input as its source but does not use a reference.
    const Case cases[] = {
        {LandingAnalysisMode::tfDual, AnalysisMode::tfDual, AudioReferenceSource::inputRight, true},
        {LandingAnalysisMode::tfInternalRef, AnalysisMode::tfDual, AudioReferenceSource::serviceStream, true},
        {LandingAnalysisMode::rtaSimple, AnalysisMode::rtaSimple, AudioReferenceSource::inputRight, false},
    };
    AudioAnalysisService& analyser = controller->analysisService();
    for (const Case& c : cases) {
        SCOPED_TRACE(storedName(c.mode));
        controller->setAnalysisMode(c.mode);
        EXPECT_EQ(controller->analysisMode(), c.mode);
        EXPECT_EQ(analyser.analysisMode(), c.analyser);
        EXPECT_EQ(analyser.referenceSource(), c.source);
        auto started = track(controller->startAnalysis());
        settle();
        ASSERT_TRUE(started->done);
        // The message is evaluated only when the check fails, so an absent error is not
        // dereferenced.
        EXPECT_FALSE(started->error) << *started->error;
        EXPECT_TRUE(analyser.isRunning());
        // The use of the reference is settled by starting and cleared again by stopping, so it is
        // checked on a running analyser and not right after the mode is set.
        EXPECT_EQ(analyser.referenceEnabled(), c.referenceEnabled);
        auto stopped = track(controller->stopAnalysis());
        settle();
        ASSERT_TRUE(stopped->done);
        EXPECT_FALSE(analyser.isRunning());
        EXPECT_FALSE(analyser.referenceEnabled());
    }
    controller->setAnalysisFftSize(3000);
    // 3000 is not a power of two. It turns into 8192, neither into a neighbour such as 4096 nor
    // back into the 2048 set by the fixture.
    EXPECT_EQ(analyser.fftSize(), 8192);
}

TEST_F(LandingControllerTest, AttachedListenersGetTheAnalysersFramesUntilDetached) {
    int levels = 0;
    std::vector<TransferFunctionData> frames;
    controller->attachStreams([&](const InputLevelData&) { ++levels; },
                              [&](const TransferFunctionData& frame) { frames.push_back(frame); });
    auto started = track(controller->startAnalysis());
    settle();
    ASSERT_TRUE(started->done && !started->error) << started->error.value_or("");
    ASSERT_TRUE(recorder->streaming());
    // Sixteen blocks of 1024 frames are 16384 frames, eight times the FFT size of 2048. Settling
    // after each block lets the analysis deliver before the next one arrives.
    for (int block = 0; block < 16; ++block) {
        recorder->push(stereoSine(1024, 1000, 48000, 0.5, block * 1024));
        settle();
    }
    EXPECT_GT(levels, 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_FALSE(frames.back().frequenciesHz.empty());
    EXPECT_EQ(frames.back().magnitudeDb.size(), frames.back().frequenciesHz.size());

    controller->detachStreams();
    const std::size_t before = frames.size();
    // The recorder keeps streaming and the sine carries on at block 16, so a frame count that
    // stands still is due to the detached listeners and not to missing input.
    for (int block = 16; block < 24; ++block) {
        recorder->push(stereoSine(1024, 1000, 48000, 0.5, block * 1024));
        settle();
    }
    EXPECT_EQ(frames.size(), before);
}

TEST_F(LandingControllerTest, AFailedStartReachesTheCaller) {
    // The recorder returns this refusal as a plain result; the caller has to see it as the error
    // of the start task.
    recorder->refuse = true;
    auto started = track(controller->startAnalysis());
    settle();
    ASSERT_TRUE(started->done);
    EXPECT_TRUE(started->error);
    EXPECT_FALSE(controller->analysisService().isRunning());

    auto generator = track(controller->startGenerator(0.5));  // the pink-noise asset cannot be read
    settle();
    ASSERT_TRUE(generator->done);
    EXPECT_TRUE(generator->error);
}

TEST_F(LandingControllerTest, GeneratorVolumeIsClampedBothWays) {
    // Nothing is stored yet, and that gives an empty value instead of a default. Loading clamps
    // 1.7 to 1.0, saving clamps -0.2 to 0.0, and a stored text counts as no value.
    EXPECT_FALSE(controller->loadGeneratorVolume());
    prefs.setDouble("generator_volume", 1.7);
    EXPECT_EQ(controller->loadGeneratorVolume(), 1.0);
    controller->saveGeneratorVolume(-0.2);
    EXPECT_EQ(prefs.getDouble("generator_volume"), 0.0);
    prefs.setString("generator_volume", "loud");
    EXPECT_FALSE(controller->loadGeneratorVolume());
    prefs.setWritesFailForTesting(true);
    // A failed write is swallowed, so moving the volume does not fail because the setting cannot
    // be stored.
    EXPECT_NO_THROW(controller->saveGeneratorVolume(0.4));
}

namespace {
// A session whose calls the test can see.
class RecordingSession : public AudioSession {
public:
    bool setActive(bool active) override {
        activations.push_back(active);
        // Only activation can be made to fail through the flag; deactivation goes to the base
        // class. The call is logged first, so refused ones appear in the list too.
        return active ? activates : AudioSession::setActive(active);
    }
    std::vector<bool> activations;
    bool activates = true;
};
}  // namespace

TEST_F(LandingControllerTest, TheDelayMeasurementServiceHoldsItsRecorderUntilDisposed) {
    // The reference is used again after dispose(), which works because the controller lets go of
    // the recorder but keeps the service object.
    DelayMeasurementService& legacy = controller->delayMeasurementService();
    EXPECT_TRUE(legacy.holdsRecorder());
    EXPECT_FALSE(legacy.holdsPlayer());  // no player plug-in
    const int before = recorder->disposals;
    controller->dispose();
    EXPECT_FALSE(legacy.holdsRecorder());
    EXPECT_GT(recorder->disposals, before);
    controller->dispose();  // a second dispose releases nothing twice
    EXPECT_FALSE(legacy.holdsRecorder());
}

TEST(LandingAudioSession, ConfiguresOnceUnlessForcedOrMixing) {
    VirtualScheduler scheduler;
    auto session = std::make_shared<RecordingSession>();
    LandingController::Dependencies deps;
    deps.scheduler = &scheduler;
    deps.audioSession = session;
    LandingController controller(std::move(deps));

    controller.ensureAudioSessionConfigured(false);
    EXPECT_EQ(session->activations, (std::vector<bool>{true}));
    ASSERT_TRUE(session->configuration());
    EXPECT_EQ(session->configuration()->categoryOptions, AudioSessionConfiguration::kAllowBluetoothA2dp);
    EXPECT_FALSE(LandingController::mixesWithOtherApps(session->configuration()));

    controller.ensureAudioSessionConfigured(true);
    // Forcing takes the session down before it is brought up again, which adds false and then true
    // to the first activation.
    EXPECT_EQ(session->activations, (std::vector<bool>{true, false, true}));

    AudioSessionConfiguration mixing;
    mixing.categoryOptions |= AudioSessionConfiguration::kMixWithOthers;
    session->configure(mixing);
    // Nothing is forced here, but a session that mixes with other apps is configured anew all the
    // same, and the mixing option is gone afterwards.
    controller.ensureAudioSessionConfigured(false);
    EXPECT_FALSE(LandingController::mixesWithOtherApps(session->configuration()));
    EXPECT_FALSE(LandingController::mixesWithOtherApps(std::nullopt));

    session->activates = false;
    // The configuration is already in place, yet the call still asks for activation, and a refusal
    // reaches the caller as an exception.
    EXPECT_THROW(controller.ensureAudioSessionConfigured(false), AudioSessionError);
}
