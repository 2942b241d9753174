/*
 * Checks the working-volume measurement from the bottom up: the music's envelope, the cutting of
 * microphone samples into blocks, the tracker that judges readings, and the meter that produces
 * them. The tracker tests feed made-up readings, while the meter tests play and record through the
 * fake loop on a virtual clock. Time moves only when a test advances that clock, so the limits can
 * be checked to the millisecond. The rig collects readings and failures as the meter signals them,
 * and a test compares them after each advance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screens/ai_alignment/models/model_read_error.h"
#include "screens/ai_alignment/models/pcm_blocks.h"
#include "screens/ai_alignment/models/program_envelope.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "screens/ai_alignment/services/working_volume_tracker.h"
#include "support/fake_audio_loop.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"
#include "working_volume_fixture.h"

using namespace quorvalen;
using namespace quorvalen::testing;

TEST(ProgramEnvelope, ReadsLevelsAsEnergiesAndWeighsTheStretchByOverlap) {
    const auto envelope = ProgramEnvelope::fromJson(R"({"blockSeconds": 0.5, "rmsDbfs": [-10, -20, -30]})");
    ASSERT_EQ(envelope.energies().size(), 3u);
    // A level in dBFS becomes an energy by 10^(level / 10): -10 gives 0.1 and -30 gives 0.001.
    EXPECT_NEAR(envelope.energies()[0], 0.1, 1e-12);
    EXPECT_NEAR(envelope.energies()[2], 0.001, 1e-12);
    // The energy is averaged over the overlap, not over the length asked for. From 0.25 to 1.5
    // this is (0.025 + 0.005 + 0.0005) / 1.25 = 0.0244; from 1.25 to 9.0 only 0.25 s overlaps, all
    // in the last block, so the result is that block's 0.001. Without overlap the result is 0, not
    // a division by zero.
    const struct {
        double from, to, energy;
    } cases[] = {
        {0.5, 0.75, 0.01},                    // half a block: that block
        {0.25, 0.75, (0.1 + 0.01) / 2},       // two halves
        {0.25, 1.5, (0.1 * 0.25 + 0.01 * 0.5 + 0.001 * 0.5) / 1.25},
        {1.25, 9.0, 0.001},                   // past the end: only the overlap counts
        {-1.0, 0.25, 0.1},
        {2.0, 3.0, 0.0},                      // nothing overlaps
        {0.5, 0.5, 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(envelope.energyBetween(c.from, c.to), c.energy, 1e-12) << c.from << ".." << c.to;

    // A wrong root type, a zero block length, a missing list, a level given as text and cut-off
    // JSON all have to end in the same error type.
    for (const char* bad : {"[1]", "{\"blockSeconds\": 0, \"rmsDbfs\": []}", "{\"blockSeconds\": 0.5}",
                            "{\"blockSeconds\": 0.5, \"rmsDbfs\": [\"-3\"]}", "{\"blockSeconds\": 0.5, \"rmsDbfs\": [-3"})
        EXPECT_THROW(ProgramEnvelope::fromJson(bad), ModelFormatError) << bad;
}

TEST(PcmBlocks, CutsExactBlocksAndCarriesTheRestOver) {
    PcmBlocks blocks(4);
    EXPECT_TRUE(blocks.add({0.5, -0.5, 0.5}).empty());
    EXPECT_EQ(blocks.waiting(), 3u);
    // The 3 waiting samples and these 7 make two blocks of 4 with 2 left over. The first block is
    // 0.5, -0.5, 0.5, -0.5, partly from the earlier call, and its mean square is 0.25; the second
    // has a single 1.0, so 1 / 4 gives the same energy with twice the peak.
    const auto done = blocks.add({-0.5, 1.0, 0.0, 0.0, 0.0, -0.25, 0.0});
    ASSERT_EQ(done.size(), 2u);
    EXPECT_DOUBLE_EQ(done[0].energy, 0.25);
    EXPECT_DOUBLE_EQ(done[0].peak, 0.5);
    EXPECT_DOUBLE_EQ(done[1].energy, 0.25);
    EXPECT_DOUBLE_EQ(done[1].peak, 1.0);
    EXPECT_EQ(blocks.waiting(), 2u);

    // A block lasts the same time at each rate, 7168 / 48000 s, rounded to the nearest sample: at
    // 44100 Hz 6585.6 becomes 6586, at 32000 Hz 4778.67 becomes 4779.
    EXPECT_EQ(MusicWorkingVolumeMeter::blockSamplesAt(48000), 7168);
    EXPECT_EQ(MusicWorkingVolumeMeter::blockSamplesAt(44100), 6586);
    EXPECT_EQ(MusicWorkingVolumeMeter::blockSamplesAt(32000), 4779);
}

namespace {

// Readings of a system with the given gain in dB: microphone energy = floor + program energy x gain.
WorkingVolumeReading heard(double gainDb, bool clipped = false, bool restart = false) {
    const double floor = 1e-6, program = 0.01;
    // The floor is added to the microphone energy and also reported by itself, so the tracker can
    // take it off again. At -30 dB the microphone energy is 1e-6 + 1e-5.
    return {floor + program * std::pow(10.0, gainDb / 10.0), program, floor, clipped, restart};
}

// The default of 40 readings is just enough for a judgement after listenAt: 20 are skipped and 20
// fill the window. Returns the status after the last reading.
WorkingVolumeStatus feed(WorkingVolumeTracker& tracker, double gainDb, int n = 40) {
    WorkingVolumeStatus status = tracker.status();
    for (int i = 0; i < n; ++i) status = tracker.add(heard(gainDb));
    return status;
}

}  // namespace

// The excess is how much more the master rose than the sound did, both counted from the first
// judged master; above the 1.5 dB given here the growth counts as stopped. From -20 to -14 the
// master rises 6 dB and the sound 5, an excess of 1. At -12 the master is up 8 dB and the sound
// still 5, an excess of 3, so the mark goes to -14, the last master that still grew.
TEST(WorkingVolumeTracker, JudgesGrowthAgainstTheFirstJudgementAndMarksTheLastGrowingMaster) {
    WorkingVolumeTracker tracker(1.5);
    EXPECT_EQ(feed(tracker, -30.0), WorkingVolumeStatus::listening);  // not listening at any master
    tracker.listenAt(-20.0);
    EXPECT_EQ(feed(tracker, -30.0, 39), WorkingVolumeStatus::listening);  // 20 skipped, 19 in the window
    EXPECT_EQ(tracker.add(heard(-30.0)), WorkingVolumeStatus::tracking);

    tracker.listenAt(-14.0);
    EXPECT_EQ(tracker.status(), WorkingVolumeStatus::listening);
    EXPECT_EQ(feed(tracker, -25.0), WorkingVolumeStatus::tracking);  // excess 1 dB
    EXPECT_FALSE(tracker.markDb());

    tracker.listenAt(-12.0);
    EXPECT_EQ(feed(tracker, -25.0), WorkingVolumeStatus::stoppedGrowing);  // excess 3 dB
    EXPECT_EQ(tracker.markDb(), -14.0);

    // The mark stays where the growth first stopped.
    tracker.listenAt(-8.0);
    // The master is up 12 dB and the sound 6, so the excess is now 6 dB.
    EXPECT_EQ(feed(tracker, -24.0), WorkingVolumeStatus::stoppedGrowing);
    EXPECT_EQ(tracker.markDb(), -14.0);
    EXPECT_EQ(tracker.listeningAt(), -8.0);
}

TEST(WorkingVolumeTracker, ClippedSilentAndRestartedWindows) {
    // A stop before any growth marks the base master.
    WorkingVolumeTracker flat(1.5);
    flat.listenAt(-20.0);
    feed(flat, -30.0);
    flat.listenAt(-10.0);
    // The master rose 10 dB and the sound not at all. No later master had grown, so only the base
    // is left to mark.
    EXPECT_EQ(feed(flat, -30.0), WorkingVolumeStatus::stoppedGrowing);
    EXPECT_EQ(flat.markDb(), -20.0);

    // Microphone energy at the floor: no signal.
    WorkingVolumeTracker silent(1.5);
    silent.listenAt(-20.0);
    for (int i = 0; i < 40; ++i) silent.add({1e-6, 0.01, 1e-6, false, false});
    EXPECT_EQ(silent.status(), WorkingVolumeStatus::noSignal);

    // One clipped reading saturates the window until it leaves it.
    WorkingVolumeTracker clip(1.5);
    clip.listenAt(-20.0);
    feed(clip, -30.0);
    EXPECT_EQ(clip.add(heard(-30.0, true)), WorkingVolumeStatus::micSaturated);
    // The window holds 20 readings: the clipped one and these 19. The next reading pushes it out.
    EXPECT_EQ(feed(clip, -30.0, 19), WorkingVolumeStatus::micSaturated);
    EXPECT_EQ(clip.add(heard(-30.0)), WorkingVolumeStatus::tracking);

    // A restart empties the window and skips 20 readings; the status waits meanwhile.
    EXPECT_EQ(clip.add(heard(-30.0, false, true)), WorkingVolumeStatus::tracking);
    EXPECT_EQ(feed(clip, -10.0, 39), WorkingVolumeStatus::tracking);
    // Sound growing at an unchanged master makes the excess negative, -20 dB, which is no stop of
    // growth.
    EXPECT_EQ(clip.add(heard(-10.0)), WorkingVolumeStatus::tracking);  // the sound grew by 20 dB at one master
    clip.stopListening();
    EXPECT_EQ(clip.status(), WorkingVolumeStatus::listening);
    EXPECT_EQ(feed(clip, -40.0), WorkingVolumeStatus::listening);
}

namespace {

// A meter over the fake loop, recording what it tells.
struct MeterRig {
    // The order of the members matters: the loop runs on the clock, the assets register their
    // music with the loop, and the meter is built from all three. Destruction runs the other way,
    // so the meter goes before what it uses.
    VirtualScheduler clock;
    FakeAudioLoop loop{clock};
    WorkingVolumeAssets assets;
    std::shared_ptr<MusicWorkingVolumeMeter> meter;
    std::vector<WorkingVolumeReading> readings;
    std::vector<QString> failures;

    explicit MeterRig(bool withEnvelope = true) : assets(loop, withEnvelope), meter(assets.meter(clock, loop)) {
        // The slots capture this, so a rig must stay where it was built.
        QObject::connect(meter.get(), &MusicWorkingVolumeMeter::reading,
                         [this](const WorkingVolumeReading& r) { readings.push_back(r); });
        QObject::connect(meter.get(), &MusicWorkingVolumeMeter::failed, [this](const QString& e) { failures.push_back(e); });
    }
    // Runs only what is due now, without moving time. The result goes back unchecked because some
    // tests expect the start to fail.
    std::shared_ptr<TaskResult> start() {
        auto started = track(meter->start());
        clock.runDue();
        return started;
    }
    // Requires the task to finish without the clock moving. A failed ASSERT leaves only this
    // function, not the calling test.
    void run(QCoro::Task<void> task) {
        auto t = track(std::move(task));
        clock.runDue();
        ASSERT_TRUE(t->done);
        ASSERT_FALSE(t->error) << *t->error;
    }
};

// Needs a microphone energy above the floor and a program energy above zero, otherwise the
// logarithm has no finite value. Halving the amplitude quarters the energy, which gives -6.02 dB.
double ratioDb(const WorkingVolumeReading& r) {
    return 10.0 * std::log10((r.microphoneEnergy - r.floorEnergy) / r.programEnergy);
}

}  // namespace

TEST(MusicWorkingVolumeMeter, MeasuresTheFloorThenReadsTheMusicAgainstItsEnvelopeAndRestartsAtTheLoop) {
    MeterRig rig;
    rig.loop.setSystem([](double x) { return 0.5 * x; });  // the room: -6 dB
    auto started = rig.start();
    ASSERT_TRUE(started->done);
    ASSERT_FALSE(started->error) << *started->error;
    EXPECT_EQ(rig.loop.state->recordings.at(0).sampleRate, 48000);
    EXPECT_TRUE(rig.loop.state->looping);
    EXPECT_EQ(rig.loop.state->volume, 1.0);
    ASSERT_EQ(rig.loop.state->seekedTo.size(), 1u);
    EXPECT_EQ(rig.loop.state->seekedTo[0], 20000);
    EXPECT_NEAR(rig.meter->blockSeconds(), 7168.0 / 48000.0, 1e-12);

    // 13 blocks of 7168 samples end in the 98th chunk of 20 ms: the music starts then, not before.
    rig.clock.advance(Millis(1940));
    // 97 chunks of 960 samples are 93120, 64 short of the 93184 that 13 blocks need.
    EXPECT_EQ(rig.loop.state->plays, 0);
    rig.clock.advance(Millis(20));
    EXPECT_EQ(rig.loop.state->plays, 1);
    EXPECT_TRUE(rig.readings.empty());
    // A measured floor of zero, since the loop is silent until the music plays; before the
    // measurement the value is empty instead.
    EXPECT_EQ(rig.meter->floorEnergy(), 0.0);

    // From 20 s of the music on, each block reads the room's gain against the envelope.
    rig.clock.advance(Millis(20000));
    // 20 s hold about 134 blocks of 0.149 s, so the limit leaves some slack.
    ASSERT_GT(rig.readings.size(), 120u);
    EXPECT_TRUE(rig.readings.front().restart);  // the block that began in the silence
    // Starts at 1 because the first block is part silence: 896 of its samples came before the
    // music, so its ratio means nothing.
    for (std::size_t i = 1; i < rig.readings.size(); ++i) {
        EXPECT_NEAR(ratioDb(rig.readings[i]), -6.02, 0.5) << i;
        EXPECT_FALSE(rig.readings[i].restart) << i;
        EXPECT_FALSE(rig.readings[i].clipped);
    }

    // At 58 s the music goes back to 20 s and the next reading says so.
    const std::size_t before = rig.readings.size();
    // The music stands at 40 s here, so it reaches 58 s after 18 of these 20 s and jumps back
    // once.
    rig.clock.advance(Millis(20000));
    ASSERT_EQ(rig.loop.state->seekedTo.size(), 2u);
    EXPECT_EQ(rig.loop.state->seekedTo[1], 20000);
    int restarts = 0;
    for (std::size_t i = before; i < rig.readings.size(); ++i) {
        restarts += rig.readings[i].restart;
        EXPECT_NEAR(ratioDb(rig.readings[i]), -6.02, 0.5) << i;
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(rig.failures.empty());

    rig.run(rig.meter->stop());
    EXPECT_FALSE(rig.loop.state->playing);
    EXPECT_FALSE(rig.loop.state->recording());
    const std::size_t seen = rig.readings.size();
    // Longer than the 1.941 s after which a running meter reports missing samples, so a watch left
    // behind by the stop would show up as a failure.
    rig.clock.advance(Millis(5000));
    EXPECT_EQ(rig.readings.size(), seen);
    EXPECT_TRUE(rig.failures.empty());  // the ended stream of a stopped run is no failure
}

TEST(MusicWorkingVolumeMeter, AClippedBlockAndTheFallbackRate) {
    MeterRig rig;
    // Refusing every rate but 44100 Hz makes the meter fall back from the 48000 Hz it asks for
    // first.
    rig.loop.state->accepts = [](const platform::RecordConfig& c) { return c.sampleRate == 44100; };
    std::size_t sample = 0;
    // The tenth sample or so of the 41st block, about 5.97 s in: past the 13 floor blocks and away
    // from a block edge, so exactly one reading may be clipped. The music itself peaks at 0.3.
    const std::size_t clipAt = 6586 * 40 + 10;
    rig.loop.setSystem([&](double x) { return sample++ == clipAt ? -1.0 : x; });
    rig.start();
    EXPECT_NEAR(rig.meter->blockSeconds(), 6586.0 / 44100.0, 1e-12);
    rig.clock.advance(Millis(10000));
    int clipped = 0;
    for (const auto& r : rig.readings) clipped += r.clipped;
    EXPECT_EQ(clipped, 1);
}

TEST(MusicWorkingVolumeMeter, SilenceEndedStreamsAndMissingAssetsFail) {
    {
        MeterRig rig;
        rig.loop.state->deliverAtMost = {std::size_t(0)};
        rig.start();
        rig.clock.advance(Millis(1940));
        EXPECT_TRUE(rig.failures.empty());
        // 1941 ms is the length of the 13 floor blocks, 93184 / 48000 = 1.9413 s, in whole
        // milliseconds.
        rig.clock.advance(Millis(1));
        ASSERT_EQ(rig.failures.size(), 1u);
        EXPECT_EQ(rig.failures[0], "no microphone samples");
        rig.run(rig.meter->stop());
        rig.clock.advance(Millis(5000));
        EXPECT_EQ(rig.failures.size(), 1u);
    }
    {
        // Samples that stop after a while also fail the run, 1.941 s after the last chunk.
        MeterRig rig;
        rig.loop.state->deliverAtMost = {std::size_t(48000)};
        rig.start();
        // 48000 samples last 1 s, so the wait counts from the last chunk at 1000 ms and not from
        // the start.
        rig.clock.advance(Millis(1000 + 1940));
        EXPECT_TRUE(rig.failures.empty());
        rig.clock.advance(Millis(1));
        EXPECT_EQ(rig.failures, std::vector<QString>{"no microphone samples"});
    }
    {
        // The recorder's stream ending under a running meter.
        MeterRig rig;
        rig.start();
        rig.clock.advance(Millis(500));
        rig.loop.state->stopRecorder();
        // The failure is there at once, without advancing the clock. Only an end the meter did not
        // ask for counts as one.
        EXPECT_EQ(rig.failures, std::vector<QString>{"microphone stream ended"});
    }
    {
        MeterRig rig(false);
        auto started = rig.start();
        ASSERT_TRUE(started->done);
        ASSERT_TRUE(started->error);
        // A failed start must not leave the microphone open.
        EXPECT_FALSE(rig.loop.state->recording());
        EXPECT_FALSE(rig.meter->isRunning());
    }
    {
        MeterRig rig;
        rig.loop.state->assets.clear();
        auto started = rig.start();
        ASSERT_TRUE(started->error);
        EXPECT_NE(started->error->find("music not loaded"), std::string::npos);
        EXPECT_FALSE(rig.loop.state->recording());
        // Disposing has to work after a failed start too, and still closes the readings.
        rig.run(rig.meter->dispose());
        EXPECT_TRUE(rig.meter->readingsClosed());
    }
}

TEST(MusicWorkingVolumeMeter, AStopInTheFloorPhaseNeverPlaysAndANewRunMeasuresItsFloorAgain) {
    MeterRig rig;
    auto first = rig.start();
    // A start while the meter runs succeeds without opening a second recording.
    auto twice = rig.start();
    ASSERT_FALSE(first->error || twice->error);
    EXPECT_EQ(rig.loop.state->recordings.size(), 1u);
    rig.clock.advance(Millis(1000));
    rig.run(rig.meter->stop());
    rig.clock.advance(Millis(3000));
    EXPECT_EQ(rig.loop.state->plays, 0);
    // The floor stays empty, not zero: a measurement cut short at 1 s gives no value.
    EXPECT_FALSE(rig.meter->floorEnergy());

    auto second = rig.start();
    ASSERT_FALSE(second->error) << *second->error;
    EXPECT_EQ(rig.loop.state->recordings.size(), 2u);
    // The full 98 chunks of 20 ms again, counted from the second start.
    rig.clock.advance(Millis(1960));
    EXPECT_EQ(rig.meter->floorEnergy(), 0.0);
    EXPECT_EQ(rig.loop.state->plays, 1);
    rig.clock.advance(Millis(3000));
    EXPECT_FALSE(rig.readings.empty());
    EXPECT_TRUE(rig.failures.empty());
}
