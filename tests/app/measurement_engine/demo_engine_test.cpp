/*
 * Runs the demo engine on a virtual clock and a fake audio loop and checks what it publishes for
 * each engine kind. DemoRig connects the three streams to vectors; a test sets the kind and
 * target, calls start(), advances whole frame periods and then reads the vectors. With a target,
 * the interface kind publishes a frame and a level per tick and reaches the target after 20 ticks.
 * The sweep kind reports stages instead and delivers one curve at tick 77. Without a target the
 * sound plays but nothing is published.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "screens/ai_alignment/services/demo_audio_engine.h"
#include "support/fake_audio_loop.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// Its coherence of 0.5 is a value that none of the expected frames carries, so an engine that
// merely copied the target's coherence would fail the checks.
AlignmentTfFrame target() {
    AlignmentTfFrame t;
    t.frequenciesHz = {100, 1000, 10000};
    t.magnitudeDb = {-3.0, 0.0, 2.5};
    t.phaseDeg = {40.0, 0.0, -90.0};
    t.coherence = {0.5, 0.5, 0.5};
    return t;
}

// Members are built in the order declared, and the engine's initializer uses clock, loop and dir,
// so these have to stay above it.
struct DemoRig {
    QTemporaryDir dir;
    VirtualScheduler clock;
    FakeAudioLoop loop{clock};
    DemoAudioEngine engine{clock, loop.players(), dir.path()};
    std::vector<AlignmentTfFrame> frames;
    std::vector<AlignmentLevelFrame> levels;
    std::vector<CaptureProgress> stages;
    MutableSignal signal;

    DemoRig() {
        const std::vector<float> noise(4800, 0.1f);
        // 4800 samples at 48 kHz make a file of 0.1 s, registered under the asset's name before a
        // test can call start().
        loop.state->assets["assets/audio/pink_noise.wav"] = *writeTempWav(*buildWavBytes(48000, noise), "n.wav", dir.path());
        QObject::connect(&engine, &DemoAudioEngine::frames, [this](const AlignmentTfFrame& f) { frames.push_back(f); });
        QObject::connect(&engine, &DemoAudioEngine::levels, [this](const AlignmentLevelFrame& f) { levels.push_back(f); });
        QObject::connect(&engine, &DemoAudioEngine::stages, [this](const CaptureProgress& p) { stages.push_back(p); });
    }
    // ASSERT macros return from the function they stand in, so this must return void, and a
    // failure ends start() but not the calling test.
    void start() {
        auto started = track(engine.startMeasurement(signal));
        clock.runDue();
        ASSERT_TRUE(started->done);
        ASSERT_FALSE(started->error) << *started->error;
    }
    void ticks(int n) { clock.advance(DemoAudioEngine::kFramePeriod * n); }
    // The task must finish from due work alone, with no virtual time passing.
    void run(QCoro::Task<void> task) {
        auto t = track(std::move(task));
        clock.runDue();
        ASSERT_TRUE(t->done);
    }
};

}  // namespace

TEST(DemoEngine, InterfaceKindConvergesOnTheTarget) {
    DemoRig rig;
    rig.engine.loadDemoTarget(target());
    rig.start();
    rig.ticks(25);
    ASSERT_EQ(rig.frames.size(), 25u);
    ASSERT_EQ(rig.levels.size(), 25u);
    EXPECT_EQ(rig.levels[0].measurementDbfs, -18.0);
    EXPECT_EQ(rig.levels[0].referenceDbfs, -20.0);
    EXPECT_TRUE(rig.levels[0].referenceReady);
    for (std::size_t i = 0; i < rig.frames.size(); ++i) {
        const AlignmentTfFrame& f = rig.frames[i];
        // Ticks count from 1: frames[0] already has a progress of 0.05.
        const int n = int(i) + 1;
        // Tick 12 has progress 0.60 and mean coherence 0.682, tick 13 has 0.65 and 0.718; the
        // frame becomes capturable between the two.
        EXPECT_EQ(f.capturable, n >= 13) << n;
        const double progress = std::min(n * 0.05, 1.0);
        EXPECT_NEAR(f.meanCoherence, 0.25 + 0.72 * progress, 1e-9) << n;
        EXPECT_EQ(f.coherence, QList<double>(3, f.meanCoherence));
        EXPECT_EQ(f.phaseDeg, target().phaseDeg);
        // The permitted error shrinks in a straight line, from 5.7 dB at tick 1 through 3 dB at
        // tick 10 to nothing at tick 20.
        for (int b = 0; b < 3; ++b)
            EXPECT_LE(std::abs(f.magnitudeDb[b] - target().magnitudeDb[b]), 6.0 * (1.0 - progress) + 1e-9);
        if (n >= 20) EXPECT_EQ(f.magnitudeDb, target().magnitudeDb) << n;
        EXPECT_FALSE(f.repeatRulerDb);
    }
    // The bound in the loop would also accept frames equal to the target from the start, so this
    // shows that a deviation exists at first.
    EXPECT_NE(rig.frames[0].magnitudeDb, target().magnitudeDb);
    EXPECT_TRUE(rig.stages.empty());
    EXPECT_DOUBLE_EQ(rig.engine.progress(), 1.0);

    // A second start restarts the progress and keeps one timer.
    rig.start();
    EXPECT_EQ(rig.engine.progress(), 0.0);
    rig.ticks(1);
    // One tick adds one frame to the 25; a timer left over from the first start would have added
    // another.
    EXPECT_EQ(rig.frames.size(), 26u);
    EXPECT_NEAR(rig.engine.progress(), 0.05, 1e-12);
    rig.run(rig.engine.stopMeasurement());
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(DemoEngine, WithoutATargetNothingIsPublishedAndProgressStays) {
    for (AlignmentEngineKind kind : {AlignmentEngineKind::interface, AlignmentEngineKind::sweep}) {
        DemoRig rig;
        rig.engine.setKind(kind);
        rig.start();
        // 100 ticks go past both the 20 that complete the interface kind and the 77 that complete
        // a sweep, so neither was merely unfinished.
        rig.ticks(100);
        EXPECT_TRUE(rig.frames.empty());
        EXPECT_TRUE(rig.levels.empty());
        EXPECT_TRUE(rig.stages.empty());
        EXPECT_EQ(rig.engine.progress(), 0.0);
        // The sound still plays.
        EXPECT_EQ(rig.loop.state->plays, 1);
        EXPECT_DOUBLE_EQ(rig.loop.state->volume, 0.35);
    }
}

TEST(DemoEngine, SweepKindPlaysTheSweepAndDeliversOneCurve) {
    DemoRig rig;
    rig.engine.setKind(AlignmentEngineKind::sweep);
    rig.engine.loadDemoTarget(target());
    rig.start();

    ASSERT_TRUE(rig.engine.sweepFilePath());
    EXPECT_TRUE(rig.engine.sweepFilePath()->endsWith("/demo_sweep.wav"));
    QFile file(*rig.engine.sweepFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto format = readWavFormat(file.readAll()).format;
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels, 1);
    EXPECT_EQ(format->sampleRate, 48000);
    EXPECT_EQ(format->bitsPerSample, 16);
    ASSERT_EQ(rig.loop.state->loadedFiles.size(), 1u);
    EXPECT_EQ(rig.loop.state->plays, 1);
    EXPECT_DOUBLE_EQ(rig.loop.state->volume, 0.35);

    rig.ticks(76);
    EXPECT_TRUE(rig.frames.empty());
    ASSERT_EQ(rig.stages.size(), 76u);
    for (std::size_t i = 0; i < rig.stages.size(); ++i) {
        EXPECT_EQ(rig.stages[i].phase, CapturePhase::sweeping);
        EXPECT_EQ(rig.stages[i].pass, 1);
        if (i > 0) EXPECT_GT(rig.stages[i].fraction, rig.stages[i - 1].fraction);
    }
    // This tick ends the sweep. It adds the analyzing and curveReady stages, 76 + 2 = 78, but only
    // one level frame, which makes 77.
    rig.ticks(1);
    ASSERT_EQ(rig.frames.size(), 1u);
    const AlignmentTfFrame& curve = rig.frames[0];
    EXPECT_EQ(curve.magnitudeDb, target().magnitudeDb);
    EXPECT_EQ(curve.coherence, QList<double>(3, 0.97));
    EXPECT_EQ(curve.meanCoherence, 0.97);
    EXPECT_TRUE(curve.capturable);
    EXPECT_EQ(curve.repeatRulerDb, 0.6);
    ASSERT_EQ(rig.stages.size(), 78u);
    EXPECT_EQ(rig.stages[76].phase, CapturePhase::analyzing);
    EXPECT_EQ(rig.stages[77].phase, CapturePhase::curveReady);
    EXPECT_EQ(rig.stages[77].repeatRulerDb, 0.6);
    EXPECT_EQ(rig.levels.size(), 77u);
    // No stopMeasurement() has been called here, so the last tick itself must have cancelled the
    // timer and stopped the player.
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    EXPECT_EQ(rig.loop.state->playerStops, 1);

    // The file is written once and reused.
    rig.start();
    EXPECT_EQ(rig.loop.state->loadedFiles.size(), 2u);
    EXPECT_EQ(rig.loop.state->loadedFiles[0], rig.loop.state->loadedFiles[1]);
}

TEST(DemoEngine, StopBeforeTheEndLeavesNoTimerAndNoCurve) {
    DemoRig rig;
    rig.engine.setKind(AlignmentEngineKind::sweep);
    rig.engine.loadDemoTarget(target());
    rig.start();
    rig.ticks(40);
    rig.run(rig.engine.stopMeasurement());
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    // Time runs well past tick 77, so a surviving timer would show up as more stages or as a
    // curve.
    rig.ticks(100);
    EXPECT_TRUE(rig.frames.empty());
    EXPECT_EQ(rig.stages.size(), 40u);

    // A cancelled signal starts nothing; after dispose the streams stay silent.
    rig.signal.cancel();
    // Calls the engine directly because start() asserts that there is no error, and here one is
    // expected.
    auto refused = track(rig.engine.startMeasurement(rig.signal));
    rig.clock.runDue();
    EXPECT_EQ(refused->error, "capture cancelled");
    rig.run(rig.engine.dispose());
    EXPECT_TRUE(rig.engine.streamsClosed());
}
