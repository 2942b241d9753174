// The lab controller against the PulseAudio server of test.sh: the generator plays into the null
// sink through the gateway and the analyser captures the sink's monitor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdio>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "lab_fakes.h"
#include "screens/landing/landing_controller.h"
#include "qt_audio_recorder.h"
#include "services/audio_device_provider.h"
#include "support/built_sound_path.h"
#include "utils/delay_estimate_collector.h"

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

// The generator, then the analysis, as the lab's buttons start them.
void startGeneratorThenAnalysis(LandingController& controller) {
    auto generator = track(controller.startGenerator(0.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return generator->done; }, 12000));
    ASSERT_FALSE(generator->error) << *generator->error;
    controller.ensureAudioSessionConfigured(true);
    auto analysis = track(controller.startAnalysis());
    ASSERT_TRUE(QTest::qWaitFor([&] { return analysis->done; }, 10000));
    ASSERT_FALSE(analysis->error) << *analysis->error;
}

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

    ASSERT_NO_FATAL_FAILURE(startGeneratorThenAnalysis(controller));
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

// ---- paths of known response built in the sound server ----

namespace {

// The worst distance of a frame's (averaged) curve from the path's response from 100 Hz to 10 kHz.
struct CurveError {
    double magnitudeDb = 1e9, phaseDeg = 1e9, coherence = 0;
    double worstHz = 0;  // of the magnitude
};
CurveError curveError(const TransferFunctionData& f, const BuiltPath& path) {
    CurveError e{0, 0, 1};
    for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
        const double hz = f.frequenciesHz[i];
        if (hz < 100 || hz > 10000) continue;
        const std::complex<double> h = path.response(hz);
        const double dm = std::abs(f.magnitudeDb[i] - 20 * std::log10(std::abs(h)));
        if (dm > e.magnitudeDb) e.worstHz = hz;
        e.magnitudeDb = std::max(e.magnitudeDb, dm);
        e.phaseDeg = std::max(e.phaseDeg, std::abs(std::remainder(f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi, 360.0)));
        e.coherence = std::min(e.coherence, f.coherence[i]);
    }
    return e;
}
bool withinTolerance(const CurveError& e) { return e.magnitudeDb <= 0.1 && e.phaseDeg <= 1.0 && e.coherence >= 0.99; }
std::string describe(const std::optional<TransferFunctionData>& frame, const BuiltPath& path) {
    if (!frame) return "no frame";
    const CurveError e = curveError(*frame, path);
    return "last frame " + std::to_string(e.magnitudeDb) + " dB, " + std::to_string(e.phaseDeg) + " deg, coherence " +
           std::to_string(e.coherence);
}

// What the lab was handed over a stretch: the transfer frames with their time and whether they were the path's
// response, and the residual delay readings taken while the curve was right just before and just after them (the
// frames on either side within a quarter of a second, at the same applied delay).
struct LabRecord {
    struct Frame {
        qint64 ms;
        bool right;
        int alignment;  // samples applied when it came
        CurveError error;
    };
    std::vector<Frame> frames;
    std::vector<double> heldResiduals;  // samples
    struct Reading {
        double samples;
        qint64 ms;
        int alignment;
    };
    std::optional<Reading> pendingResidual;
    std::optional<TransferFunctionData> last;
    qint64 lastMs = 0;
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

bool soundServerTestsCanRun(std::string& why) {
    if (qgetenv("QUORVALEN_PULSE") != "1") {
        why = "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
        return false;
    }
    const QString gateway = QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
    if (!QFileInfo::exists(gateway)) {
        why = "the gateway library is not built beside the test";
        return false;
    }
    return true;
}

// A sound-server test over a built path: skipped without the server; the lab goes before the path.
template <typename Param>
class PathFixture : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        std::string why;
        if (!soundServerTestsCanRun(why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        lab.reset();
        path.reset();
    }
    // The path and the lab in the mode over it, bound to the gateway.
    void open(long delay, PathFilter filter, int rawVolume, LandingAnalysisMode mode) {
        path = std::make_unique<BuiltPath>(delay, filter, rawVolume);
        ASSERT_EQ(path->error(), "");
        lab = std::make_unique<ServerLab>(refusingRecorders(), mode);
        ASSERT_TRUE(lab->provider->ffiService()) << "the gateway did not start";
    }
    // The analysis, then the generator, stopped.
    void stopBoth(int generatorStopMs) {
        auto stopped = track(lab->controller->stopAnalysis());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
        auto quiet = track(lab->controller->stopGenerator());
        ASSERT_TRUE(QTest::qWaitFor([&] { return quiet->done; }, generatorStopMs));
    }
    std::unique_ptr<BuiltPath> path;
    std::unique_ptr<ServerLab> lab;
};

// ---- the internal reference from the duplex ----

struct InternalPath {
    const char* name;
    bool generatorFirst;
    long delay;  // samples the path adds on the left (measured) channel
    PathFilter filter;
    int rawVolume;  // 65536 is unity
};

class PulseInternalReference : public PathFixture<InternalPath> {};

}  // namespace

// In "TF internal reference" mode, with no user action and from either start order, the lab captures from
// the duplex, finds the lag of the sound server's path (its own and the one the test built) by itself and
// shows the path's response within 0.1 dB and 1 degree from 100 Hz to 10 kHz within 10 s, and again within
// 10 s of a generator toggle. Until it has found the lag it publishes no curve, and every curve it publishes
// is the path's: each block is held to the lag the alignment held at, so a jump of the server's lag (an
// underrun of the duplex's output on a busy machine), however small, stops the curve until the lag is found
// again. Only settled frames count, as the chart draws only those. QUORVALEN_LAB_HOLD_SECONDS=600 holds it for
// ten minutes. Not in the sanitized run (see its CMakeLists.txt).
TEST_P(PulseInternalReference, TheLabShowsThePathsResponseAlignedByItself) {
    const InternalPath param = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(param.delay, param.filter, param.rawVolume, LandingAnalysisMode::tfInternalRef));
    const BuiltPath& path = *this->path;
    LandingController& controller = *lab->controller;
    AudioAnalysisService& analyser = controller.analysisService();
    // As the lab does on loading its settings (their default strategy), and with the instant delay hidden.
    analyser.setDelayCalculation(DelayCalculationId::m5);
    analyser.setStreamingDelayEstimationEnabled(false);

    QElapsedTimer clock;
    clock.start();
    LabRecord record;
    const auto right = [&](const TransferFunctionData& f) { return withinTolerance(curveError(f, path)); };
    // The chart draws a live curve only from a settled frame (ten blocks in the averages).
    controller.attachStreams(nullptr, [&](const TransferFunctionData& frame) {
        if (!frame.settled) return;
        record.last = frame;
        record.lastMs = clock.elapsed();
        const CurveError error = curveError(frame, path);
        const bool ok = withinTolerance(error);
        const int alignment = analyser.referenceAlignmentSamples();
        record.frames.push_back({record.lastMs, ok, alignment, error});
        if (const auto& r = record.pendingResidual; r && ok && r->alignment == alignment && record.lastMs - r->ms <= 250)
            record.heldResiduals.push_back(r->samples);
        record.pendingResidual.reset();
    });
    QObject::connect(&analyser.streamingDelay(), &StreamingDelayEstimation::estimateUpdated, [&] {
        const auto& readings = analyser.streamingDelay().comparisonHistory().latest();
        const auto it = readings.find(analyser.delayCalculation());
        const qint64 now = clock.elapsed();
        if (record.last && right(*record.last) && now - record.lastMs <= 250 && it != readings.end() && it->second)
            record.pendingResidual = LabRecord::Reading{*it->second * 48000, now, analyser.referenceAlignmentSamples()};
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
    if (param.generatorFirst) {
        startGenerator();
        QTest::qWait(1000);
        startAnalysis();
    } else {
        startAnalysis();
        QTest::qWait(1000);
        startGenerator();
    }
    const auto aligned = [&] { return record.last && right(*record.last); };
    EXPECT_TRUE(QTest::qWaitFor(aligned, 10000)) << "not the path's response within 10 s: " << describe(record.last, path);
    // Before the lag is found no curve is published.
    ASSERT_FALSE(record.frames.empty());
    EXPECT_NE(record.frames.front().alignment, 0) << "a curve before any delay was applied";
    EXPECT_GT(analyser.referenceAlignmentSamples(), param.delay) << "the path's lag was not applied";
    QTest::qWait(3000);

    // A generator toggle: the curve goes while the noise is off and comes back by itself.
    auto stopped = track(controller.stopGenerator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    QTest::qWait(1500);
    record.last.reset();
    const std::size_t beforeReturn = record.frames.size();
    startGenerator();
    EXPECT_TRUE(QTest::qWaitFor(aligned, 10000))
        << "not the path's response within 10 s of the generator's return: " << describe(record.last, path);
    ASSERT_GT(record.frames.size(), beforeReturn);
    QTest::qWait(3000 + 1000 * std::max(0, qEnvironmentVariableIntValue("QUORVALEN_LAB_HOLD_SECONDS")));
    const auto rightShare = std::count_if(record.frames.begin(), record.frames.end(), [](const auto& f) { return f.right; });
    // A curve at another lag, even by a sample, is off by 37 degrees or more from 5 kHz up (75 at 10 kHz); one
    // that is still settling after fresh averages is off by tenths of a dB and about a degree.
    const auto misaligned = std::count_if(record.frames.begin(), record.frames.end(), [](const auto& f) { return f.error.phaseDeg > 10.0; });
    double worstResidual = 0;
    for (double r : record.heldResiduals) worstResidual = std::max(worstResidual, std::abs(r));
    const auto [wrongMs, wrongFrames] = longestWrongStretch(record.frames);
    std::printf("%zu frames, %lld right, %lld at another lag; %zu delay readings while right, worst %.3f samples off; "
                "%d samples applied; longest wrong stretch %lld ms:%s\n",
                record.frames.size(), static_cast<long long>(rightShare), static_cast<long long>(misaligned),
                record.heldResiduals.size(), worstResidual, analyser.referenceAlignmentSamples(),
                static_cast<long long>(wrongMs), wrongFrames.c_str());

    // The delay finder read the path's delay within one sample whenever the curve held around its reading.
    EXPECT_FALSE(record.heldResiduals.empty());
    for (double r : record.heldResiduals) EXPECT_LE(std::abs(r), 1.0);
    // No curve of another lag is drawn, and one outside the tolerance (settling after the averages started afresh,
    // as they do after each jump of the server's lag) for a moment only.
    EXPECT_EQ(misaligned, 0);
    EXPECT_LE(wrongMs, 500) << "wrong curves in a row for that long (ms):" << wrongFrames;

    stopBoth(5000);
    EXPECT_FALSE(controller.duplexNoise()->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Paths, PulseInternalReference,
                         ::testing::Values(InternalPath{"APeakAndADelayGeneratorFirst", true, 6617, PathFilter::peak, 65536},
                                           InternalPath{"HalfVolumeAnalysisFirst", false, 0, PathFilter::none, 52016}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the delay finder in the two-input mode ----

namespace {
class PulseTwoInputDelay : public PathFixture<long> {};
}  // namespace

// In the two-input mode the reference is the right input, the path's right channel as it was, and the
// measurement the left one through the filter and the delay: the delay finder's estimates, taken from the
// transfer frames as the lab's delay button takes them, are each the path's delay within one sample (at 500 ms,
// the edge of its search, too), and they agree on it (no "Unstable").
TEST_P(PulseTwoInputDelay, TheDelayFinderReadsThePathsDelay) {
    const long delay = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(delay, PathFilter::peak, 65536, LandingAnalysisMode::tfDual));
    LandingController& controller = *lab->controller;
    AudioAnalysisService& analyser = controller.analysisService();
    analyser.setPreferredInterfaceSampleRate(48000);
    analyser.setDelayCalculation(DelayCalculationId::m5);
    analyser.setStreamingDelayEstimationEnabled(true);

    DelayEstimateCollector collector(7, 0.0, analyser.delayEstimateEpoch());
    std::vector<double> estimates;  // samples
    controller.attachStreams(nullptr, [&](const TransferFunctionData& frame) {
        if (collector.add(frame.delayEstimateEpoch, frame.streamingDelaySeconds))
            estimates.push_back(collector.samples().back() * 48000);
    });
    ASSERT_NO_FATAL_FAILURE(startGeneratorThenAnalysis(controller));
    // The generator's first second may still be reaching the path: the estimates from then on.
    QTest::qWait(1500);
    estimates.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return estimates.size() >= 7; }, 15000)) << estimates.size() << " estimates";
    // Each within a sample.
    std::string off;
    for (double e : estimates)
        if (std::abs(e - double(delay)) > 1.0) off += " " + std::to_string(e);
    EXPECT_EQ(off, "") << "estimates off by more than a sample";
    std::vector<double> seconds;
    for (double e : estimates) seconds.push_back(e / 48000);
    const auto agreed = findAgreedDelaySeconds(seconds);
    ASSERT_TRUE(agreed) << "unstable";
    EXPECT_NEAR(*agreed * 48000, double(delay), 1.0);
    stopBoth(12000);
}

INSTANTIATE_TEST_SUITE_P(Delays, PulseTwoInputDelay, ::testing::Values(0L, 48L, 6617L, 24000L),
                         [](const auto& info) { return "Samples" + std::to_string(info.param); });
