// The lab controller against the PulseAudio server of test.sh: the generator plays into the null
// sink through the gateway and the analyser captures the sink's monitor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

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

// Recorders that never open, so only the gateway can capture.
std::shared_ptr<platform::AudioRecorderFactory> refusingRecorders() {
    auto refusing = std::make_shared<HandFedRecorder::State>();
    refusing->refuse = true;
    return std::make_shared<HandFedRecorderFactory>(refusing);
}

// The lab controller in the given mode, bound to the device provider (and so to the gateway) on the server.
struct ServerLab {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    QtScheduler scheduler;
    AssetBundle assets{AssetBundle::defaultRoots()};
    std::shared_ptr<platform::AudioRecorderFactory> recorders;
    std::unique_ptr<AudioDeviceProvider> provider;
    std::unique_ptr<LandingController> controller;

    ServerLab(std::shared_ptr<platform::AudioRecorderFactory> factory, LandingAnalysisMode mode)
        : recorders(std::move(factory)) {
        provider = std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(recorders, &prefs));
        provider->initialize();
        LandingController::Dependencies deps;
        deps.scheduler = &scheduler;
        deps.preferences = &prefs;
        deps.recorders = [r = recorders] { return r->createRecorder(); };
        deps.referenceAsset = [this](const QString& key) { return assets.load(key); };
        controller = std::make_unique<LandingController>(std::move(deps));
        controller->initialize(8192, mode, 0, 0.5);
        LandingController* c = controller.get();
        controller->setDeviceProvider(provider.get(), [c] { c->updateRouting(); });
        controller->updateRouting();
    }
    ~ServerLab() {
        controller->dispose();
        provider->dispose();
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

    const bool viaRecorder = GetParam().recorderPlugin;
    ServerLab lab(viaRecorder ? std::shared_ptr<platform::AudioRecorderFactory>(std::make_shared<RecorderPluginFactory>())
                              : refusingRecorders(),
                  LandingAnalysisMode::tfDual);
    ASSERT_TRUE(lab.provider->ffiService()) << "the gateway did not start";
    LandingController& controller = *lab.controller;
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
}

INSTANTIATE_TEST_SUITE_P(Capture, PulseLab,
                         ::testing::Values(CapturePath{"gateway", false}, CapturePath{"recorder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the internal reference from the duplex ----

namespace {

// A path the sound server builds whose response is known exactly: the null sink's monitor, at the
// sink's full volume (unity) or at a volume set here (a flat gain of (raw / 65536)^3).
struct ServerPath {
    const char* name;
    bool generatorFirst;
    int rawVolume;  // 65536 is unity
};

class PulseInternalReference : public ::testing::TestWithParam<ServerPath> {};

bool pactl(const QStringList& arguments) {
    QProcess process;
    process.start("pactl", arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The worst distance of a frame's (averaged) curve from a flat gain from 100 Hz to 10 kHz.
struct FlatError {
    double magnitudeDb = 1e9, phaseDeg = 1e9, coherence = 0;
    double worstHz = 0;  // of the magnitude
};
FlatError flatError(const TransferFunctionData& f, double gainDb) {
    FlatError e{0, 0, 1};
    for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
        if (f.frequenciesHz[i] < 100 || f.frequenciesHz[i] > 10000) continue;
        if (std::abs(f.magnitudeDb[i] - gainDb) > e.magnitudeDb) e.worstHz = f.frequenciesHz[i];
        e.magnitudeDb = std::max(e.magnitudeDb, std::abs(f.magnitudeDb[i] - gainDb));
        e.phaseDeg = std::max(e.phaseDeg, std::abs(std::remainder(f.phaseDeg[i], 360.0)));
        e.coherence = std::min(e.coherence, f.coherence[i]);
    }
    return e;
}
bool withinTolerance(const FlatError& e) { return e.magnitudeDb <= 0.1 && e.phaseDeg <= 1.0 && e.coherence >= 0.99; }
std::string describe(const std::optional<TransferFunctionData>& frame, double gainDb) {
    if (!frame) return "no frame";
    const FlatError e = flatError(*frame, gainDb);
    return "last frame " + std::to_string(e.magnitudeDb) + " dB, " + std::to_string(e.phaseDeg) + " deg, coherence " +
           std::to_string(e.coherence);
}

// What the lab was handed over a stretch: the transfer frames with their time and whether they were the path's
// response, and the residual delay readings taken while the curve was right before and after them.
struct LabRecord {
    struct Frame {
        qint64 ms;
        bool right;
        int alignment;  // samples applied when it came
        FlatError error;
    };
    std::vector<Frame> frames;
    std::vector<double> heldResiduals;  // samples
    std::optional<double> pendingResidual;
    std::optional<TransferFunctionData> last;
};

// The longest stretch of wrong frames in a row, in ms from the first wrong frame to the last one, and those
// frames (time, applied samples, errors) as text.
std::pair<qint64, std::string> longestWrongStretch(const std::vector<LabRecord::Frame>& frames) {
    qint64 longest = 0;
    std::size_t first = 0, last = 0;
    bool any = false;
    std::optional<std::size_t> since;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].right) {
            since.reset();
            continue;
        }
        if (!since) since = i;
        if (frames[i].ms - frames[*since].ms >= longest) {
            longest = frames[i].ms - frames[*since].ms;
            first = *since;
            last = i;
            any = true;
        }
    }
    std::string text;
    for (std::size_t i = first; any && i <= last; ++i) {
        char line[112];
        std::snprintf(line, sizeof line, "\n  %lld ms: %d samples, %.2f dB (at %.0f Hz), %.1f deg, coherence %.2f",
                      static_cast<long long>(frames[i].ms), frames[i].alignment, frames[i].error.magnitudeDb,
                      frames[i].error.worstHz, frames[i].error.phaseDeg, frames[i].error.coherence);
        text += line;
    }
    return {longest, text};
}

}  // namespace

// In "TF internal reference" mode, with no user action and from either start order, the lab captures from
// the duplex, finds the lag of the sound server's path by itself and shows the path's response within
// 0.1 dB and 1 degree from 100 Hz to 10 kHz within 10 s, and again within 10 s of a generator toggle. Until
// it has found the lag it publishes no curve; after a jump of the server's lag (an underrun of the duplex's
// output on a busy machine) a wrong curve lasts a few seconds at most, and a lag that runs towards the edge
// of what the finder searches is started afresh. Disabled, run by hand: side by side with the other sound
// tests at a load of 8 to 15, about 1 run in 20 still sees a wrong curve for a little over the 4 s allowed,
// while the server's lag slides over the first seconds of a stream or after an underrun.
TEST_P(PulseInternalReference, DISABLED_TheLabShowsThePathsResponseAlignedByItself) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    const QString gateway = QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
    if (!QFileInfo::exists(gateway)) GTEST_SKIP() << "the gateway library is not built beside the test";
    const ServerPath path = GetParam();
    const auto fullVolume = qScopeGuard([] { pactl({"set-sink-volume", "quorvalen_null", "65536"}); });
    ASSERT_TRUE(pactl({"set-sink-volume", "quorvalen_null", QString::number(path.rawVolume)}));
    const double gain = std::pow(path.rawVolume / 65536.0, 3.0);
    const double gainDb = 20 * std::log10(gain);

    ServerLab lab(refusingRecorders(), LandingAnalysisMode::tfInternalRef);
    ASSERT_TRUE(lab.provider->ffiService()) << "the gateway did not start";
    LandingController& controller = *lab.controller;
    AudioAnalysisService& analyser = controller.analysisService();
    // As the lab does on loading its settings (their default strategy), and with the instant delay hidden.
    analyser.setDelayCalculation(DelayCalculationId::m5);
    analyser.setStreamingDelayEstimationEnabled(false);

    QElapsedTimer clock;
    clock.start();
    LabRecord record;
    const auto right = [&](const TransferFunctionData& f) { return withinTolerance(flatError(f, gainDb)); };
    controller.attachStreams(nullptr, [&](const TransferFunctionData& frame) {
        record.last = frame;
        const FlatError error = flatError(frame, gainDb);
        const bool ok = withinTolerance(error);
        record.frames.push_back({clock.elapsed(), ok, analyser.referenceAlignmentSamples(), error});
        if (record.pendingResidual && ok) record.heldResiduals.push_back(*record.pendingResidual);
        record.pendingResidual.reset();
    });
    QObject::connect(&analyser.streamingDelay(), &StreamingDelayEstimation::estimateUpdated, [&] {
        const auto& readings = analyser.streamingDelay().comparisonHistory().latest();
        const auto it = readings.find(analyser.delayCalculation());
        if (record.last && right(*record.last) && it != readings.end() && it->second)
            record.pendingResidual = *it->second * 48000;
    });
    auto startGenerator = [&] {
        auto task = track(controller.startGenerator(0.5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return task->done; }, 5000));
        ASSERT_FALSE(task->error) << *task->error;
        EXPECT_TRUE(controller.isGeneratorOnDuplex());
    };
    auto startAnalysis = [&] {
        auto task = track(controller.startAnalysis());
        ASSERT_TRUE(QTest::qWaitFor([&] { return task->done; }, 5000));
        ASSERT_FALSE(task->error) << *task->error;
        EXPECT_TRUE(analyser.capturesFromDuplex());
    };
    if (path.generatorFirst) {
        startGenerator();
        QTest::qWait(1000);
        startAnalysis();
    } else {
        startAnalysis();
        QTest::qWait(1000);
        startGenerator();
    }
    const auto aligned = [&] { return record.last && right(*record.last); };
    EXPECT_TRUE(QTest::qWaitFor(aligned, 10000)) << "not the path's response within 10 s: " << describe(record.last, gainDb);
    // Before the lag is found no curve is published.
    ASSERT_FALSE(record.frames.empty());
    EXPECT_NE(record.frames.front().alignment, 0) << "a curve before any delay was applied";
    EXPECT_GT(analyser.referenceAlignmentSamples(), 0) << "the sound server's lag was not applied";
    QTest::qWait(3000);

    // A generator toggle: the curve goes while the noise is off and comes back by itself.
    auto stopped = track(controller.stopGenerator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    QTest::qWait(1500);
    record.last.reset();
    const std::size_t beforeReturn = record.frames.size();
    startGenerator();
    EXPECT_TRUE(QTest::qWaitFor(aligned, 10000))
        << "not the path's response within 10 s of the generator's return: " << describe(record.last, gainDb);
    ASSERT_GT(record.frames.size(), beforeReturn);
    // By hand, a longer hold: QUORVALEN_LAB_HOLD_SECONDS=600 for ten minutes.
    QTest::qWait(3000 + 1000 * std::max(0, qEnvironmentVariableIntValue("QUORVALEN_LAB_HOLD_SECONDS")));
    const auto rightShare = std::count_if(record.frames.begin(), record.frames.end(), [](const auto& f) { return f.right; });
    double worstResidual = 0;
    for (double r : record.heldResiduals) worstResidual = std::max(worstResidual, std::abs(r));
    const auto [wrongMs, wrongFrames] = longestWrongStretch(record.frames);
    std::printf("%zu frames, %lld right; %zu delay readings while right, worst %.3f samples off; %d samples applied; "
                "longest wrong stretch %lld ms:%s\n",
                record.frames.size(), static_cast<long long>(rightShare), record.heldResiduals.size(), worstResidual,
                analyser.referenceAlignmentSamples(), static_cast<long long>(wrongMs), wrongFrames.c_str());

    // The delay finder read the path's delay within one sample whenever the curve held around its reading.
    EXPECT_FALSE(record.heldResiduals.empty());
    for (double r : record.heldResiduals) EXPECT_LE(std::abs(r), 1.0);
    // A jump of the server's lag is followed within a few seconds.
    EXPECT_LE(wrongMs, 4000) << "a wrong curve for that long (ms):" << wrongFrames;

    auto stopAnalysis = track(controller.stopAnalysis());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopAnalysis->done; }, 5000));
    auto quiet = track(controller.stopGenerator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet->done; }, 5000));
    EXPECT_FALSE(controller.duplexNoise()->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Paths, PulseInternalReference,
                         ::testing::Values(ServerPath{"MonitorGeneratorFirst", true, 65536},
                                           ServerPath{"HalfVolumeAnalysisFirst", false, 52016}),
                         [](const auto& info) { return std::string(info.param.name); });
