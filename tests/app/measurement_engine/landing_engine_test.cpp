/*
 * Checks how LandingAudioEngine sets up the lab's analysis service and when it delays the
 * reference channel. The rig builds a device provider over the fake loop, hands it to the engine's
 * initialize() and runs the virtual clock until that completes. Tests then set the channel routing
 * on the provider and read the effect back from the engine and its analysis service. Routing has
 * to be set before holdReferenceBack(), whose outcome depends on it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "ffi/audio_devices_ffi_service.h"
#include "screens/ai_alignment/services/landing_audio_engine.h"
#include "services/audio_analysis_service.h"
#include "services/audio_device_provider.h"
#include "services/audio_device_service.h"
#include "services/landing_settings_service.h"
#include "support/fake_audio_loop.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// An interface engine whose provider lists the fake loop's inputs; no gateway.
struct InterfaceRig {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler clock;
    FakeAudioLoop loop{clock};
    std::unique_ptr<AudioDeviceProvider> provider;
    // Declared last, so it is destroyed first: the engine was given a raw pointer to the provider
    // and pointers to the clock and the preferences, all of which must outlive it.
    std::unique_ptr<LandingAudioEngine> engine;

    explicit InterfaceRig(bool withInputs = true) {
        if (withInputs) loop.state->inputs = {{"usb-2i2", "Scarlett 2i2 USB"}};
        // The bindings factory returns null, which stands for a machine without the gateway
        // library; the inputs then come from the loop's recorders.
        provider = std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(
            loop.recorders(), &prefs,
            std::make_unique<AudioDevicesFfiService>([] { return std::unique_ptr<AudioDevicesBindings>(); })));
        LandingController::Dependencies deps;
        deps.scheduler = &clock;
        deps.preferences = &prefs;
        deps.recorders = [r = loop.recorders()] { return r->createRecorder(); };
        deps.referenceAsset = [](const QString&) { return std::optional<QByteArray>(); };
        deps.players = loop.players();
        // Saved before the engine is built and initialized, so that the setting is there to be
        // read; the first test finds m6 in the analysis service.
        LandingSettingsService(prefs).saveDelayCalculation(DelayCalculationId::m6);
        engine = std::make_unique<LandingAudioEngine>(std::move(deps));
        auto initialized = track(engine->initialize(provider.get()));
        clock.runDue();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and can't be
        // used in a constructor.
        EXPECT_TRUE(initialized->done);
    }
    void route(std::optional<ChannelSide> measurement, std::optional<ChannelSide> reference) {
        // A side left empty is not set at all, so that channel keeps the provider's default
        // routing.
        if (measurement) provider->setMeasurementRouting(ChannelRouting::inputDevice("usb-2i2", *measurement));
        if (reference) provider->setReferenceRouting(ChannelRouting::inputDevice("usb-2i2", *reference));
    }
};

}  // namespace

TEST(InterfaceEngine, InitializeSetsUpTheLabForTheAlignment) {
    InterfaceRig rig;
    AudioAnalysisService& analysis = rig.engine->labController().analysisService();
    EXPECT_TRUE(rig.provider->isInitialized());
    EXPECT_EQ(analysis.fftSize(), 8192);
    EXPECT_EQ(analysis.analysisMode(), AnalysisMode::tfDual);
    EXPECT_EQ(analysis.averagingTauSeconds(), 0.5);
    EXPECT_EQ(analysis.magnitudeSmoothingDivisions(), 0);
    EXPECT_FALSE(analysis.longWindowsEnabled());
    EXPECT_EQ(analysis.delayCalculation(), DelayCalculationId::m6);
    EXPECT_EQ(rig.engine->referenceSource(), "inputRight");
    EXPECT_EQ(rig.engine->sampleRate(), 48000);
    EXPECT_FALSE(rig.engine->isMeasuring());
    auto stopped = track(rig.engine->stopMeasurement());  // idle: nothing to do
    EXPECT_TRUE(stopped->done);
}

TEST(InterfaceEngine, TheReferenceIsHeldBackOnlyOnTheRightInput) {
    // The held value is in seconds and the alignment in samples, at 48000 Hz: 480 samples give 480
    // / 48000 = 0.01 s and 96 give 0.002 s. Zero and negative counts hold nothing back, even with
    // the reference on the right.
    const struct {
        bool inputs;
        std::optional<ChannelSide> measurement, reference;
        int samples;
        std::optional<double> held;
        int alignment;
    } cases[] = {
        {true, ChannelSide::left, ChannelSide::right, 480, 0.01, 480},
        {true, ChannelSide::right, std::nullopt, 480, std::nullopt, 0},  // reference on the left
        {true, ChannelSide::left, ChannelSide::left, 480, 0.01, 480},    // same side: the other one
        {true, ChannelSide::right, ChannelSide::left, 96, std::nullopt, 0},
        {false, std::nullopt, std::nullopt, 96, 0.002, 96},              // no inputs: the right
        {true, ChannelSide::left, ChannelSide::right, -5, std::nullopt, 0},
        {true, ChannelSide::left, ChannelSide::right, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        InterfaceRig rig(c.inputs);
        rig.route(c.measurement, c.reference);
        // A first hold of 240 samples, so the cases that expect none prove that the next call
        // clears an earlier hold, and the others that it replaces the hold and doesn't add to it.
        rig.engine->holdReferenceBack(240);
        rig.engine->holdReferenceBack(c.samples);
        EXPECT_EQ(rig.engine->referenceDelaySeconds(), c.held) << c.samples;
        EXPECT_EQ(rig.engine->labController().analysisService().referenceAlignmentSamples(), c.alignment) << c.samples;
    }
}
