// The lab controller against the PulseAudio server of test.sh: the generator plays into the null
// sink through the gateway and the analyser captures the sink's monitor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "lab_fakes.h"
#include "screens/landing/landing_controller.h"
#include "qt_audio_recorder.h"
#include "services/audio_device_provider.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

class RecorderPluginFactory : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<plugins::QtAudioRecorder>();
    }
};

// Which capture the analyser uses: the gateway's exclusive capture, or the recorder plug-in.
struct CapturePath {
    const char* name;
    bool recorderPlugin;
};

class PulseLab : public ::testing::TestWithParam<CapturePath> {};

}  // namespace

TEST_P(PulseLab, ControllerPublishesTransferFramesOfTheGeneratorOnTheMonitor) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    const QString gateway = QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
    if (!QFileInfo::exists(gateway)) GTEST_SKIP() << "the gateway library is not built beside the test";

    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    QtScheduler scheduler;
    AssetBundle assets(AssetBundle::defaultRoots());
    const bool viaRecorder = GetParam().recorderPlugin;
    auto refusing = std::make_shared<HandFedRecorder::State>();
    refusing->refuse = true;  // with it, only the gateway's exclusive capture can open
    std::shared_ptr<platform::AudioRecorderFactory> recorders =
        viaRecorder ? std::shared_ptr<platform::AudioRecorderFactory>(std::make_shared<RecorderPluginFactory>())
                    : std::make_shared<HandFedRecorderFactory>(refusing);
    auto provider = std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(recorders, &prefs));
    provider->initialize();
    ASSERT_TRUE(provider->ffiService()) << "the gateway did not start";

    LandingController::Dependencies deps;
    deps.scheduler = &scheduler;
    deps.preferences = &prefs;
    deps.recorders = [recorders] { return recorders->createRecorder(); };
    deps.referenceAsset = [&assets](const QString& key) { return assets.load(key); };
    LandingController controller(std::move(deps));
    controller.initialize(8192, LandingAnalysisMode::tfDual, 0, 0.5);
    controller.setDeviceProvider(provider.get(), [&controller] { controller.updateRouting(); });
    controller.updateRouting();
    // An interface rate of 0 (the operating system's format) leaves the capture to the recorder.
    controller.analysisService().setPreferredInterfaceSampleRate(viaRecorder ? 0 : 48000);

    std::vector<TransferFunctionData> frames;
    int levels = 0;
    controller.attachStreams([&](const InputLevelData&) { ++levels; },
                             [&](const TransferFunctionData& frame) { frames.push_back(frame); });

    auto generator = track(controller.startGenerator(0.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator->done; }, 12000));
    ASSERT_FALSE(generator->error) << *generator->error;
    controller.ensureAudioSessionConfigured(true);
    auto analysis = track(controller.startAnalysis());
    ASSERT_TRUE(QTest::qWaitFor([&] { return analysis->done; }, 10000));
    ASSERT_FALSE(analysis->error) << *analysis->error;
    ASSERT_TRUE(controller.analysisService().captureFormat());
    EXPECT_EQ(controller.analysisService().captureFormat()->exclusive, !viaRecorder);

    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 10; }, 15000)) << frames.size() << " frames";
    EXPECT_GT(levels, 0);
    ASSERT_FALSE(frames.empty());
    const TransferFunctionData& last = frames.back();
    ASSERT_FALSE(last.frequenciesHz.empty());
    EXPECT_EQ(last.magnitudeDb.size(), last.frequenciesHz.size());
    EXPECT_EQ(last.coherence.size(), last.frequenciesHz.size());
    // Both channels carry the same noise: about 0 dB and high coherence in the midrange.
    int checked = 0, close = 0;
    for (std::size_t i = 0; i < last.frequenciesHz.size(); ++i) {
        if (last.frequenciesHz[i] < 200 || last.frequenciesHz[i] > 5000) continue;
        ++checked;
        if (std::abs(last.magnitudeDb[i]) < 3.0 && last.coherence[i] > 0.8) ++close;
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(close, checked * 8 / 10) << close << " of " << checked << " bands near 0 dB";

    auto stopped = track(controller.stopAnalysis());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    auto quiet = track(controller.stopGenerator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet->done; }, 12000));
    EXPECT_FALSE(controller.playbackService().isPlaying());
    controller.dispose();
    provider->dispose();
}

INSTANTIATE_TEST_SUITE_P(Capture, PulseLab,
                         ::testing::Values(CapturePath{"gateway", false}, CapturePath{"recorder", true}),
                         [](const auto& info) { return std::string(info.param.name); });
