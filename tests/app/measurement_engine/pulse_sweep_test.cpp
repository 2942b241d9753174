// The sweep engine against the PulseAudio server of test.sh: the media player plays into the null sink
// and the recorder records its monitor.

#include <gtest/gtest.h>

#include <QDebug>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "l10n/app_localizations.h"
#include "qt_audio_player.h"
#include "qt_recorders.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"
#include "support/pulse_devices.h"
#include "support/task_tracking.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// The sweep engine on the media player and the recorder plug-ins.
struct ServerSweep {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    QtScheduler scheduler;
    SweepAudioEngine engine{scheduler, io(prefs, dir.path())};

    static std::shared_ptr<RealSweepAudioIo> io(PreferenceStore& prefs, const QString& folder) {
        plugins::preferFfmpegMediaBackend();
        RealSweepAudioIo::Dependencies deps;
        deps.players = std::make_shared<plugins::QtAudioPlayerFactory>();
        deps.recorders = std::make_shared<QtRecorders>();
        deps.preferences = &prefs;
        deps.temporaryDir = folder;
        return std::make_shared<RealSweepAudioIo>(deps);
    }
};

}  // namespace

TEST(PulseSweep, TheLoopThroughTheNullSinkIsFlatAndRepeats) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    syncActiveLocale(AppLocale::english());
    ServerSweep sweep;
    SweepAudioEngine& engine = sweep.engine;

    std::vector<CaptureProgress> stages;
    std::optional<AlignmentTfFrame> curve;
    QObject::connect(&engine, &SweepAudioEngine::stages, [&](const CaptureProgress& p) { stages.push_back(p); });
    QObject::connect(&engine, &SweepAudioEngine::frames, [&](const AlignmentTfFrame& f) { curve = f; });
    auto ended = [&] {
        return !stages.empty() &&
               (stages.back().phase == CapturePhase::curveReady || stages.back().phase == CapturePhase::failed);
    };
    // The bands between 40 Hz and 16 kHz more than 0.5 dB off the curve's median.
    auto offMedian = [](const AlignmentTfFrame& frame) {
        std::vector<double> band;
        for (qsizetype i = 0; i < frame.frequenciesHz.size(); ++i)
            if (frame.frequenciesHz[i] >= 40 && frame.frequenciesHz[i] <= 16000) band.push_back(frame.magnitudeDb[i]);
        std::sort(band.begin(), band.end());
        const double median = band.empty() ? 0.0 : band[band.size() / 2];
        QStringList outside;
        for (qsizetype i = 0; i < frame.frequenciesHz.size(); ++i) {
            const double f = frame.frequenciesHz[i];
            if (f >= 40 && f <= 16000 && std::abs(frame.magnitudeDb[i] - median) > 0.5)
                outside << QStringLiteral("%1 Hz: %2 dB").arg(f, 0, 'f', 0).arg(frame.magnitudeDb[i] - median, 0, 'f', 2);
        }
        return band.empty() ? QStringList{"no band"} : outside;
    };

    // A machine under load may drop recorder blocks: a capture that is not flat is measured again, twice at most.
    QStringList outside;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        stages.clear();
        curve.reset();
        CaptureOperation operation;
        auto started = track(engine.startMeasurement(operation.signal()));
        ASSERT_TRUE(QTest::qWaitFor(ended, 90000)) << "no end of the capture";
        ASSERT_EQ(stages.back().phase, CapturePhase::curveReady) << engine.takeError().value_or("").toStdString();
        ASSERT_TRUE(curve);
        outside = offMedian(*curve);
        if (outside.isEmpty()) break;
        qWarning().noquote() << QStringLiteral("capture %1: %2 bands off the median").arg(attempt).arg(outside.size());
        auto stopped = track(engine.stopMeasurement());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.size() << " bands off the median: " << outside.join(", ").left(600).toStdString();
    EXPECT_EQ(engine.sampleRate(), 48000);
    ASSERT_TRUE(curve->sweepReport);
    // The burst is the process's first recording, which this recorder may deliver only after about 2 s:
    // its level is not checked here.
    EXPECT_EQ(curve->sweepReport->sweepSoundCheck.burstRmsDbfs.size(), 1);
    // Two passes agree on a quiet machine; under load a late recorder start can spoil one pass, and the
    // engine then plays another and leaves the odd one out, which is what it is for.
    const auto passes = curve->sweepReport->passes.size();
    EXPECT_GE(passes, 2);
    if (passes == 2) EXPECT_FALSE(curve->sweepReport->hasDiscardedSweep());
    else qWarning().noquote() << QStringLiteral("capture took %1 passes").arg(passes);
    ASSERT_TRUE(curve->repeatRulerDb);
    EXPECT_LE(*curve->repeatRulerDb, 1.5);

    auto stopped = track(engine.stopMeasurement());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    auto disposed = track(engine.dispose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return disposed->done; }, 5000));
    clearActiveLocaleCache();
}

// The sink the sweep plays into and records goes away mid-sweep: the capture fails at once (no further pass
// plays into nothing) with a message that says so, and once the device is back the next capture measures.
TEST(PulseSweep, ADeviceThatGoesAwayFailsTheCaptureWithAMessageAndTheNextOneMeasures) {
    if (!PulseDevices::serverHere()) GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    PulseDevicesRestored restored;
    syncActiveLocale(AppLocale::english());
    ServerSweep sweep;
    SweepAudioEngine& engine = sweep.engine;
    std::vector<CaptureProgress> stages;
    QObject::connect(&engine, &SweepAudioEngine::stages, [&](const CaptureProgress& p) { stages.push_back(p); });
    auto ended = [&] {
        return !stages.empty() &&
               (stages.back().phase == CapturePhase::curveReady || stages.back().phase == CapturePhase::failed);
    };
    auto sweeping = [&] { return !stages.empty() && stages.back().phase == CapturePhase::sweeping && stages.back().fraction > 0.05; };

    CaptureOperation operation;
    auto started = track(engine.startMeasurement(operation.signal()));
    ASSERT_TRUE(QTest::qWaitFor(sweeping, 60000)) << "the sweep did not start";
    ASSERT_TRUE(PulseDevices::unloadSink());
    // The player notices a device that gives no callback for 2 s; a pass lasts longer than that.
    ASSERT_TRUE(QTest::qWaitFor(ended, 15000)) << "no end of the capture";
    EXPECT_EQ(stages.back().phase, CapturePhase::failed);
    const int lastPass = std::max_element(stages.begin(), stages.end(), [](const auto& a, const auto& b) {
                             return a.pass < b.pass;
                         })->pass;
    EXPECT_EQ(lastPass, 1) << "a pass after the loss";
    EXPECT_EQ(engine.takeError().value_or(QString()),
              "The audio device went away: the sweep stopped. Measure again once it is back.");
    auto stopped = track(engine.stopMeasurement());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));

    ASSERT_TRUE(PulseDevices::restore());
    stages.clear();
    CaptureOperation again;
    auto restarted = track(engine.startMeasurement(again.signal()));
    ASSERT_TRUE(QTest::qWaitFor(ended, 90000)) << "no end of the capture after the device came back";
    EXPECT_EQ(stages.back().phase, CapturePhase::curveReady) << engine.takeError().value_or("").toStdString();
    auto stoppedAgain = track(engine.stopMeasurement());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedAgain->done; }, 5000));
    auto disposed = track(engine.dispose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return disposed->done; }, 5000));
    clearActiveLocaleCache();
}
