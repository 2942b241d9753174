// The sweep engine against the PulseAudio server of test.sh: the media player plays into the null sink
// and the recorder records its monitor.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "l10n/app_localizations.h"
#include "qt_audio_player.h"
#include "qt_audio_recorder.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"
#include "support/task_tracking.h"

using namespace quorvalen;
using namespace quorvalen::testing;

TEST(PulseSweep, TheLoopThroughTheNullSinkIsFlatAndRepeats) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    class Recorders : public platform::AudioRecorderFactory {
        std::unique_ptr<platform::AudioRecorder> createRecorder() override {
            return std::make_unique<plugins::QtAudioRecorder>();
        }
    };
    syncActiveLocale(AppLocale::english());
    plugins::preferFfmpegMediaBackend();
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    QtScheduler scheduler;
    RealSweepAudioIo::Dependencies deps;
    deps.players = std::make_shared<plugins::QtAudioPlayerFactory>();
    deps.recorders = std::make_shared<Recorders>();
    deps.preferences = &prefs;
    deps.temporaryDir = dir.path();
    SweepAudioEngine engine(scheduler, std::make_shared<RealSweepAudioIo>(deps));

    std::vector<CaptureProgress> stages;
    std::optional<AlignmentTfFrame> curve;
    QObject::connect(&engine, &SweepAudioEngine::stages, [&](const CaptureProgress& p) { stages.push_back(p); });
    QObject::connect(&engine, &SweepAudioEngine::frames, [&](const AlignmentTfFrame& f) { curve = f; });
    CaptureOperation operation;
    auto started = track(engine.startMeasurement(operation.signal()));
    auto ended = [&] {
        return !stages.empty() &&
               (stages.back().phase == CapturePhase::curveReady || stages.back().phase == CapturePhase::failed);
    };
    ASSERT_TRUE(QTest::qWaitFor(ended, 90000)) << "no end of the capture";
    ASSERT_EQ(stages.back().phase, CapturePhase::curveReady) << engine.takeError().value_or("").toStdString();
    ASSERT_TRUE(curve);
    EXPECT_EQ(engine.sampleRate(), 48000);

    std::vector<double> band;
    for (qsizetype i = 0; i < curve->frequenciesHz.size(); ++i)
        if (curve->frequenciesHz[i] >= 40 && curve->frequenciesHz[i] <= 16000) band.push_back(curve->magnitudeDb[i]);
    ASSERT_FALSE(band.empty());
    std::vector<double> sorted = band;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_LE(sorted.back() - median, 0.5);
    EXPECT_LE(median - sorted.front(), 0.5);
    ASSERT_TRUE(curve->sweepReport);
    // The burst is the process's first recording, which this recorder delivers only after about 2 s:
    // its level is not checked here.
    EXPECT_EQ(curve->sweepReport->sweepSoundCheck.burstRmsDbfs.size(), 1);
    EXPECT_EQ(curve->sweepReport->passes.size(), 2);
    EXPECT_FALSE(curve->sweepReport->hasDiscardedSweep());
    ASSERT_TRUE(curve->repeatRulerDb);
    EXPECT_LE(*curve->repeatRulerDb, 1.5);

    auto stopped = track(engine.stopMeasurement());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped->done; }, 5000));
    auto disposed = track(engine.dispose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return disposed->done; }, 5000));
    clearActiveLocaleCache();
}
