// The interface engine against the PulseAudio server of test.sh: the lab generator plays into the
// null sink through the gateway and the engine captures the sink's monitor on both inputs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "ffi/audio_devices_bindings.h"
#include "qt_recorders.h"
#include "screens/ai_alignment/services/delay_reading.h"
#include "screens/ai_alignment/services/landing_audio_engine.h"
#include "services/audio_device_provider.h"
#include "services/audio_device_service.h"
#include "support/task_tracking.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// Stores the result through a pointer, because a tracked task returns nothing. The list behind it
// must live until the task is done; on an error it stays as it was.
QCoro::Task<void> keepReadings(QCoro::Task<QList<DelayReading>> task, QList<DelayReading>* out) {
    *out = co_await std::move(task);
}

}  // namespace

TEST(PulseInterface, LoopedBackNoiseGivesCapturableFramesAndAZeroDelay) {
    // Needs a running server, so without this variable the test is skipped and doesn't fail; the
    // same goes for a missing gateway library.
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    const QString gateway = QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
    if (!QFileInfo::exists(gateway)) GTEST_SKIP() << "the gateway library is not built beside the test";

    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    // Runs on real time, unlike the virtual clock of the other tests, so each step below waits in
    // the event loop with its own limit in milliseconds.
    QtScheduler scheduler;
    AssetBundle assets(AssetBundle::defaultRoots());
    auto recorders = std::make_shared<QtRecorders>();
    auto provider = std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(recorders, &prefs));

    LandingController::Dependencies deps;
    deps.scheduler = &scheduler;
    deps.preferences = &prefs;
    deps.recorders = [recorders] { return recorders->createRecorder(); };
    // The lambda refers to the local assets, which are declared before the engine and so outlive
    // it.
    deps.referenceAsset = [&assets](const QString& key) { return assets.load(key); };
    LandingAudioEngine engine(std::move(deps));
    auto initialized = track(engine.initialize(provider.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return initialized->done; }, 10000));
    ASSERT_FALSE(initialized->error) << *initialized->error;
    // Set before the start, so that the capture opens at 48000 Hz; the capture format is compared
    // with that rate once the measurement runs.
    engine.labController().analysisService().setPreferredInterfaceSampleRate(48000);

    std::vector<AlignmentTfFrame> frames;
    std::vector<AlignmentLevelFrame> levels;
    // Connected before the measurement starts, so that no early frame or level is missed.
    QObject::connect(&engine, &LandingAudioEngine::frames, [&](const AlignmentTfFrame& f) { frames.push_back(f); });
    QObject::connect(&engine, &LandingAudioEngine::levels, [&](const AlignmentLevelFrame& f) { levels.push_back(f); });

    MutableSignal signal;
    auto started = track(engine.startMeasurement(signal));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->done; }, 15000));
    ASSERT_FALSE(started->error) << *started->error;
    EXPECT_TRUE(engine.isMeasuring());
    // The recorder's input, named by its description, is the one the interface capture opens, at its own rate.
    EXPECT_EQ(engine.labController().analysisService().captureFormat(), (CaptureFormat{2, true, 48000}));

    // Looks at the latest frame and not at any earlier one, as the first frames may come before
    // the averages have settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frames.empty() && frames.back().isCapturable(); }, 15000))
        << frames.size() << " frames";
    ASSERT_FALSE(frames.empty());
    // Both inputs carry the same monitor signal, so their coherence should be close to 1.
    EXPECT_GT(frames.back().meanCoherence, 0.9);
    ASSERT_FALSE(levels.empty());
    // Shows that sound really arrives; a silent sink would read far below this level.
    EXPECT_GT(levels.back().measurementDbfs, -60.0);

    QList<DelayReading> readings;
    bool read = false;
    // The measurement has to be running already, as the delay is read from this live engine with
    // the same signal.
    auto reading = track(keepReadings(readDelayOfVia(engine, scheduler, {}, signal), &readings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading->done; }, 50000));
    read = !reading->error;
    ASSERT_TRUE(read) << *reading->error;
    ASSERT_EQ(readings.size(), 3);
    for (const DelayReading& r : readings) {
        // A reading may be empty, so its presence is asserted before it is dereferenced.
        ASSERT_TRUE(r);
        // The two inputs get the same signal at the same time, so each delay must be close to
        // zero, whichever its sign.
        EXPECT_LT(std::abs(*r), 0.001);
    }

    auto stopped = track(engine.stopMeasurement());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 12000));
    EXPECT_FALSE(engine.isMeasuring());
    auto disposed = track(engine.dispose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return disposed->done; }, 12000));
    // The provider goes last, because the engine was initialized with a plain pointer to it and
    // has to be stopped and disposed first.
    provider->dispose();
}
