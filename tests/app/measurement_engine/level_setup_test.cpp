/*
 * Runs LevelSetupEngine through the real sweep audio code on a fake loop and a virtual clock. A
 * run first records 13 blocks of silence for the noise floor, then plays the looping noise and
 * emits one reading for each further block. The rig collects the readings over its whole life,
 * across several runs. Time passes only through the clock, so block counts and sample positions
 * are exact.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

#include "core/storage/preference_store.h"
#include "screens/ai_alignment/services/level_setup_engine.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "support/fake_audio_loop.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// A level-setup engine over the fake loop; the pink-noise asset is 2 s of uniform noise of peak 0.25.
struct LevelRig {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler clock;
    FakeAudioLoop loop{clock};
    std::unique_ptr<LevelSetupEngine> engine;
    std::vector<LevelSetupReading> readings;

    LevelRig() {
        // The fixed seed gives the same noise in every run of the test, so the measured level
        // doesn't vary from one run to the next.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
        // 96000 samples at 48000 Hz are the 2 s of the asset.
        std::vector<float> noise(96000);
        for (float& s : noise) s = uniform(random);
        const auto path = writeTempWav(*buildWavBytes(48000, noise), "noise.wav", dir.path());
        // The loop finds the asset by this key; a test that clears the map makes the load fail.
        loop.state->assets[LevelSetupEngine::kNoiseAsset] = *path;

        RealSweepAudioIo::Dependencies deps;
        deps.players = loop.players();
        deps.recorders = loop.recorders();
        deps.preferences = &prefs;
        deps.temporaryDir = dir.path();
        engine = std::make_unique<LevelSetupEngine>(std::make_shared<RealSweepAudioIo>(deps), loop.players());
        QObject::connect(engine.get(), &LevelSetupEngine::readings,
                         [this](const LevelSetupReading& r) { readings.push_back(r); });
    }
    // Runs only what is due now, so the result is that of the opening; the floor phase needs the
    // clock to be advanced afterwards.
    std::shared_ptr<TaskResult> start() {
        auto started = track(engine->start());
        clock.runDue();
        return started;
    }
    // A failed ASSERT here leaves only this helper, and the calling test goes on. The error text
    // is read only when the assertion fails, so an empty error is never dereferenced.
    void run(QCoro::Task<void> task) {
        auto t = track(std::move(task));
        clock.runDue();
        ASSERT_TRUE(t->done);
        ASSERT_FALSE(t->error) << *t->error;
    }
    // 8 chunks of 20 ms (7680 samples) make one block.
    void blocks(int n) { clock.advance(Millis(160) * n); }
};

}  // namespace

TEST(LevelSetupEngine, MeasuresTheFloorInSilenceThenReadsThePinkNoise) {
    LevelRig rig;
    auto started = rig.start();
    ASSERT_TRUE(started->done);
    ASSERT_FALSE(started->error) << *started->error;
    ASSERT_EQ(rig.loop.state->recordings.size(), 1u);
    EXPECT_EQ(rig.loop.state->recordings[0].sampleRate, 48000);
    EXPECT_EQ(rig.loop.state->loadedFiles.size(), 1u);  // loaded, not playing yet
    EXPECT_TRUE(rig.loop.state->looping);
    EXPECT_EQ(rig.loop.state->volume, 1.0);

    // 13 blocks of 160 ms last 2080 ms; this stops at 2060 ms, one 20 ms chunk short of the full
    // floor phase.
    rig.clock.advance(Millis(160) * 13 - Millis(20));
    EXPECT_EQ(rig.loop.state->plays, 0);
    EXPECT_FALSE(rig.engine->noiseFloorDbfs());
    rig.clock.advance(Millis(20));  // the 13th block
    EXPECT_TRUE(rig.readings.empty());
    EXPECT_EQ(rig.loop.state->plays, 1);
    // Digital silence reads the floor of the dB conversion, not minus infinity.
    EXPECT_EQ(rig.engine->noiseFloorDbfs(), -120.0);

    rig.blocks(5);
    ASSERT_EQ(rig.readings.size(), 5u);
    // Uniform noise of peak p has an RMS of p / sqrt(3): 0.25 / 1.732 = 0.144, which is -16.8 dB.
    // The tolerance of 0.5 dB covers the spread between short blocks.
    const double expected = 20 * std::log10(0.25 / std::sqrt(3.0));  // about -16.8 dBFS
    for (const auto& r : rig.readings) {
        EXPECT_NEAR(r.levelDbfs, expected, 0.5);
        EXPECT_FALSE(r.referenceLevelDbfs);
        EXPECT_FALSE(r.clipped);
    }
    // The asset loops past its end.
    rig.blocks(20);
    // By now 25 blocks, or 4 s, have followed the floor phase, twice the length of the asset;
    // without looping the last blocks would be silent.
    EXPECT_NEAR(rig.readings.back().levelDbfs, expected, 0.5);

    rig.run(rig.engine->stop());
    EXPECT_EQ(rig.loop.state->recorderStops, 1);
    EXPECT_GE(rig.loop.state->playerStops, 1);
    // Taken after the stop has completed, so any reading added later would come from a run that
    // should have ended.
    const std::size_t seen = rig.readings.size();
    rig.blocks(3);
    EXPECT_EQ(rig.readings.size(), seen);
}

TEST(LevelSetupEngine, OnePeakAtTheClipThresholdMarksTheRestOfTheRunClipped) {
    // PCM16 holds 0.985 as 32276 / 32768 (just below); the nearest codes around the threshold.
    const struct {
        double peak;
        // The case of -1.0 shows that the size of a sample counts and not its sign.
        bool clips;
    } cases[] = {{32281.0 / 32768, true}, {32276.0 / 32768, false}, {-1.0, true}};
    for (const auto& c : cases) {
        LevelRig rig;
        std::size_t sample = 0;
        // Samples are counted from the start of the recording, floor included. Blocks 0 to 12 are
        // the floor, so block 15 gives reading 15 - 13 = 2, counted from zero; readings 0 and 1
        // must stay unclipped.
        const std::size_t clipAt = 7680 * 15 + 100;  // inside the third reading
        // Replaces a single sample on its way through the loop and passes the others on unchanged.
        // The lambda refers to the local counter and case, so both must live as long as the loop
        // is running.
        rig.loop.setSystem([&](double x) { return sample++ == clipAt ? c.peak : x; });
        rig.start();
        rig.blocks(13 + 5);
        ASSERT_EQ(rig.readings.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rig.readings[i].clipped, c.clips && i >= 2) << c.peak << " " << i;
    }
    LevelRig rig;
    std::size_t sample = 0;
    rig.loop.setSystem([&](double x) { return sample++ == 7680 * 15 ? 1.0 : x; });
    rig.start();
    rig.blocks(13 + 5);
    ASSERT_TRUE(rig.readings.back().clipped);

    // A new run starts unclipped, with its floor measured again.
    rig.run(rig.engine->stop());
    rig.start();
    // The floor of the first run is gone as soon as the new run starts, well before the 13 blocks
    // that give the next one.
    EXPECT_FALSE(rig.engine->noiseFloorDbfs());
    rig.blocks(13 + 1);
    // Five readings from the first run and one from the second, as the rig never empties its
    // vector.
    ASSERT_EQ(rig.readings.size(), 6u);
    EXPECT_FALSE(rig.readings.back().clipped);
}

TEST(LevelSetupEngine, StartTwiceRecordsOnceAndAStopInTheFloorPhaseNeverPlays) {
    LevelRig rig;
    auto first = track(rig.engine->start());
    auto second = track(rig.engine->start());
    rig.clock.runDue();
    EXPECT_TRUE(first->done && second->done);
    EXPECT_EQ(rig.loop.state->recordings.size(), 1u);
    // Five of the 13 floor blocks, so the stop comes before playback is due; the 20 blocks after
    // it would be enough to reach playback if the run were still alive.
    rig.blocks(5);
    rig.run(rig.engine->stop());
    rig.blocks(20);
    EXPECT_EQ(rig.loop.state->plays, 0);
    EXPECT_TRUE(rig.readings.empty());
    EXPECT_FALSE(rig.engine->noiseFloorDbfs());

}

TEST(LevelSetupEngine, ARecordingThatCannotStartFailsTheStartAndStopsTheEngine) {
    LevelRig rig;
    rig.loop.state->accepts = [](const platform::RecordConfig&) { return false; };
    auto started = rig.start();
    ASSERT_TRUE(started->done);
    ASSERT_TRUE(started->error);
    EXPECT_FALSE(rig.engine->isRunning());

    // A missing noise asset fails too, and leaves no recording running.
    LevelRig noAsset;
    noAsset.loop.state->assets.clear();
    auto failed = noAsset.start();
    ASSERT_TRUE(failed->done);
    ASSERT_TRUE(failed->error);
    EXPECT_NE(failed->error->find("pink noise not loaded"), std::string::npos);
    // The failed start has to release the recorder itself, as the test calls no stop().
    EXPECT_FALSE(noAsset.loop.state->recording());
    EXPECT_FALSE(noAsset.engine->isRunning());

    noAsset.run(noAsset.engine->dispose());
    EXPECT_TRUE(noAsset.engine->readingsClosed());
}
