/*
 * Drives the sweep engine through whole captures on a simulated clock and a fake audio loop that
 * feeds what is played back through a settable system. A capture records a short burst first, then
 * two sweep passes, and a third when the first two do not settle the curve. The tests advance the
 * clock until a stage or a wait is reached, then read what the rig collected: stages, level
 * frames, curves, recordings and written files. Scenarios are set up by changing the loop's shared
 * state, mostly before the start, or in mid-pass for device faults. Cancelling and destroying the
 * engine must leave no trace in those lists.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "engine_fixture.h"
#include "services/audio_device_provider.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// 552000 frames at 48000 Hz are 11.5 s, which is why the tests advance 15 s or more to outlast a
// pass.
constexpr std::size_t kSweepFrames = 552000;  // the default sweep with its tail
constexpr std::size_t kBurstFrames = 38400;   // 0.7 s and 0.1 s of tail

// The gain the loop applies during each recording (0: the burst, 1..3: the passes).
// The state keeps the system and only it calls it, so the system points at the state without owning it.
FakeAudioLoop::System gainsPerRecording(const std::shared_ptr<FakeAudioLoop::State>& shared, std::vector<double> gains) {
    return [state = shared.get(), gains](double x) {
        // The newest recording is the running one, so the index is its position. Before any
        // recording the subtraction wraps to a huge value, which falls through to a gain of 1.0
        // below.
        const std::size_t index = state->recordings.size() - 1;
        return x * (index < gains.size() ? gains[index] : 1.0);
    };
}

}  // namespace

TEST(SweepEngine, TwoRepeatingPassesGiveTheCurveAndTheReport) {
    EngineRig rig;
    EXPECT_EQ(rig.engine->sampleRate(), 48000);
    EXPECT_EQ(rig.engine->referenceSource(), "sweep");
    EXPECT_FALSE(rig.engine->inputLooksInternal());
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }));
    // The streamed text is evaluated only when the assertion fails, so on success takeError() does
    // not use up the error that is checked further down.
    ASSERT_EQ(rig.stages.back().phase, CapturePhase::curveReady) << rig.engine->takeError().value_or("").toStdString();

    EXPECT_EQ(rig.stages.front(), CaptureProgress::plain(CapturePhase::levelCheck));
    const auto passes = rig.passAnnouncements();
    // Two passes agree here, so no third is announced and the total stays at 2.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], CaptureProgress::sweeping(1, 2, 0.0, false));
    EXPECT_EQ(passes[1], CaptureProgress::sweeping(2, 2, 0.0, false));
    EXPECT_EQ(std::count_if(rig.stages.begin(), rig.stages.end(),
                            [](const CaptureProgress& p) { return p.phase == CapturePhase::analyzing; }),
              2);
    // Mono recordings at the sweep's rate from the default input, the file played at half volume.
    ASSERT_EQ(rig.loop.state->recordings.size(), 3u);
    EXPECT_EQ(rig.loop.state->recordings[1].numChannels, 1);
    EXPECT_EQ(rig.loop.state->recordings[1].sampleRate, 48000);
    EXPECT_EQ(rig.loop.state->recordings[1].bitRate, 128000);
    EXPECT_TRUE(rig.loop.state->recordings[1].deviceId.isEmpty());
    // Automatic gain, echo cancelling and noise suppression would alter the recorded level, and
    // the curve is computed from that level.
    EXPECT_FALSE(rig.loop.state->recordings[1].autoGain || rig.loop.state->recordings[1].echoCancel ||
                 rig.loop.state->recordings[1].noiseSuppress);
    EXPECT_EQ(rig.loop.state->volume, 0.5);
    EXPECT_EQ(rig.loop.state->playedFrames, (std::vector<std::size_t>{kBurstFrames, kSweepFrames, kSweepFrames}));

    ASSERT_EQ(rig.frames.size(), 1u);
    const AlignmentTfFrame& curve = rig.frames.front();
    EXPECT_TRUE(curve.isCapturable());
    ASSERT_EQ(curve.frequenciesHz.size(), 1200);
    for (qsizetype i = 0; i < curve.frequenciesHz.size(); ++i) {
        EXPECT_EQ(curve.phaseDeg[i], 0.0);
        // The ends of the curve are left out of the level check. Inside, the loop adds nothing of
        // its own, so the playback volume of 0.5 shows as 20 log10(0.5) = -6.02 dB.
        if (curve.frequenciesHz[i] >= 40 && curve.frequenciesHz[i] <= 16000) {
            ASSERT_NEAR(curve.magnitudeDb[i], -6.02, 0.2) << curve.frequenciesHz[i];
        }
    }
    ASSERT_TRUE(curve.repeatRulerDb);
    // Both passes go through the same unchanging system, so their difference is close to zero.
    EXPECT_LT(*curve.repeatRulerDb, 0.1);
    ASSERT_TRUE(curve.sweepReport);
    ASSERT_EQ(curve.sweepReport->passes.size(), 2);
    EXPECT_EQ(curve.sweepReport->passes[1].attempt, 2);
    EXPECT_TRUE(curve.sweepReport->passes[0].inCurve && curve.sweepReport->passes[1].inCurve);
    EXPECT_TRUE(curve.sweepReport->sweepSoundCheck.wasHeard);
    ASSERT_EQ(curve.sweepReport->sweepSoundCheck.burstRmsDbfs.size(), 1);
    // The burst level has a wide tolerance; what matters is that it lies far above the -40 dBFS
    // from which it counts as heard.
    EXPECT_NEAR(curve.sweepReport->sweepSoundCheck.burstRmsDbfs[0], -15.0, 3.0);
    EXPECT_EQ(rig.stages.back().repeatRulerDb, curve.repeatRulerDb);
    EXPECT_FALSE(rig.stages.back().discardedSweep);
    EXPECT_EQ(rig.levels.back().sweepProgress, 1.0);

    // The level frames of pass 2 of 2 (the last ones before the final frame) run from one half to the end.
    const auto [lowest, highest] = rig.passProgress(2);
    EXPECT_NEAR(lowest, 0.5, 0.01);
    EXPECT_NEAR(highest, 1.0, 0.01);
    EXPECT_FALSE(rig.engine->takeError());

    // Still measuring until stopped: another start does nothing.
    EXPECT_TRUE(rig.engine->isMeasuring());
    // The stage count is taken before the second start, and 2 s are enough for a new capture to
    // have announced something.
    const std::size_t stagesBefore = rig.stages.size();
    rig.start();
    rig.clock.advance(Millis(2000));
    EXPECT_EQ(rig.stages.size(), stagesBefore);

    const QString file = QDir(rig.dir.path()).filePath("alignment_sweep.wav");
    EXPECT_TRUE(QFileInfo::exists(file));
    rig.stop();
    auto disposed = track(rig.engine->dispose());
    // Running the work already due is enough for dispose to finish; no time has to pass.
    // Afterwards the sweep file is gone and the recorder was released and disposed once.
    rig.clock.runDue();
    EXPECT_TRUE(disposed->done);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(rig.engine->streamsClosed());
    EXPECT_EQ(rig.loop.state->releases, 1);
    EXPECT_EQ(rig.loop.state->disposals, 1);
}

TEST(SweepEngine, PassesThatDisagreeGetAThirdAndTheOddOneIsLeftOut) {
    EngineRig rig;
    // A factor of the square root of 2 is 3.01 dB, which is past the 1.5 dB limit. Passes 1 and 3
    // have the same gain, so the third pass settles it and pass 2 is dropped.
    rig.loop.setSystem(gainsPerRecording(rig.loop.state, {1.0, 1.0, std::sqrt(2.0), 1.0}));  // pass 2 is 3 dB up
    rig.start();
    // The second wait is the burst itself, so the other start below arrives in the middle of a
    // capture.
    ASSERT_TRUE(rig.runUntil([&] { return rig.scheduler.waits >= 2; }));
    CaptureOperation another;
    track(rig.engine->startMeasurement(another.signal()));  // while a capture runs: nothing
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }));
    // One burst and three passes. A second capture started by the call above would have added
    // recordings of its own.
    EXPECT_EQ(rig.loop.state->recordings.size(), 4u);
    // The level frames of pass 3 of 3 run from two thirds to the end.
    const auto [third, end] = rig.passProgress(3);
    EXPECT_NEAR(third, 2.0 / 3.0, 0.01);
    EXPECT_NEAR(end, 1.0, 0.01);
    ASSERT_EQ(rig.stages.back().phase, CapturePhase::curveReady) << rig.engine->takeError().value_or("").toStdString();
    const auto passes = rig.passAnnouncements();
    ASSERT_EQ(passes.size(), 3u);
    // The total grows from 2 to 3 once the extra pass is needed, and the last argument turns true
    // with it.
    EXPECT_EQ(passes[2], CaptureProgress::sweeping(3, 3, 0.0, true));
    EXPECT_TRUE(rig.stages.back().discardedSweep);
    const auto& report = *rig.frames.back().sweepReport;
    ASSERT_EQ(report.passes.size(), 3);
    EXPECT_TRUE(report.passes[0].inCurve);
    EXPECT_FALSE(report.passes[1].inCurve);
    EXPECT_TRUE(report.passes[2].inCurve);
    EXPECT_NEAR(*report.passes[0].rulerToOtherPassesDb[1], 3.01, 0.1);
    // Index 600 lies in the middle of the 1200 points. With pass 2 averaged in, the powers 0.25,
    // 0.5 and 0.25 would give about -4.77 dB, well outside the tolerance.
    EXPECT_NEAR(rig.frames.back().magnitudeDb[600], -6.02, 0.2);  // the curve of passes 1 and 3
}

TEST(SweepEngine, ShortTakesEndInAnIncompleteRecording) {
    EngineRig rig;
    // The list is indexed by recording, with the burst first and unlimited. 100000 frames are
    // about 2.1 s of the 11.5 s sweep. Pass 3 is not limited here, yet one complete pass has no
    // partner to repeat and the capture still fails.
    rig.loop.state->deliverAtMost = {std::nullopt, 100000, 100000};  // passes 1 and 2 stall
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }));
    EXPECT_EQ(rig.stages.back(), CaptureProgress::plain(CapturePhase::failed));
    EXPECT_EQ(rig.passAnnouncements().size(), 3u);
    EXPECT_EQ(rig.engine->takeError(), QStringLiteral("The recording did not cover the whole sweep. Tap Measure again "
                                                      "and avoid touching the phone during the sweep."));
    EXPECT_FALSE(rig.engine->takeError());  // handed out once
    EXPECT_TRUE(rig.frames.empty());
}

TEST(SweepEngine, FailuresAreReportedInTheirWords) {
    struct Case {
        // The name is more than a label: the loop compares it to decide which analyzer to use, so
        // both rows called "no analysis" depend on the exact text.
        const char* name;
        std::function<void(EngineRig&)> arrange;
        QString error;
        AppLocale locale = AppLocale::english();
    };
    // In the row whose passes never repeat, gains of 1, 2 and 4 put the passes about 6, 12 and 6
    // dB apart, so no pair comes within 1.5 dB.
    const std::vector<Case> cases = {
        {"no rate accepted",
         [](EngineRig& rig) { rig.loop.state->accepts = [](const platform::RecordConfig&) { return false; }; },
         "Bad state: The recorder accepted no sample rate: format refused"},
        {"no analysis", [](EngineRig&) {}, "Bad state: Could not analyze the sweep"},
        {"passes never repeat",
         [](EngineRig& rig) { rig.loop.setSystem(gainsPerRecording(rig.loop.state, {1.0, 1.0, 2.0, 4.0})); },
         "The sweeps did not repeat. Measure again."},
        {"no analysis", [](EngineRig&) {}, "Estado no válido: No se pudo analizar el barrido", AppLocale::spanish()},
    };
    for (const Case& c : cases) {
        SweepAudioEngine::Analyzer analyzer;
        // This analyzer returns nothing for any recording, which forces the analysis error without
        // having to damage the audio.
        if (QString(c.name) == "no analysis")
            analyzer = [](std::vector<double>, SweepSignal) -> QCoro::Task<std::optional<SweepAnalysis>> { co_return std::nullopt; };
        EngineRig rig(analyzer, c.locale);
        // The loop must be changed before the start, because the recorder's format is tried and
        // the first recording made from then on.
        c.arrange(rig);
        rig.start();
        ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); })) << c.name;
        EXPECT_EQ(rig.stages.back(), CaptureProgress::plain(CapturePhase::failed)) << c.name;
        EXPECT_EQ(rig.engine->takeError(), c.error) << c.name;
    }
}

// The output or the input goes away while pass 1 plays: the capture fails at once, in the user's language, with
// no further pass, the recorder stopped.
TEST(SweepEngine, ADeviceThatGoesAwayMidPassFailsTheCaptureAtOnce) {
    struct Case {
        const char* name;
        std::function<void(EngineRig&)> fault;
        AppLocale locale;
        QString error;
    };
    // Losing the output and losing the input give the same sentence. The device's own text, such
    // as "Audio input failed (error 2)", does not reach the user.
    const QString english = "The audio device went away: the sweep stopped. Measure again once it is back.";
    const std::vector<Case> cases = {
        {"output lost",
         [](EngineRig& rig) {
             rig.loop.state->playerFailed({platform::PlayerFailure::deviceLost, "The audio output device went away"});
         },
         AppLocale::english(), english},
        {"input failed", [](EngineRig& rig) { rig.loop.state->handlers.onError("Audio input failed (error 2)"); },
         AppLocale::english(), english},
        {"output lost",
         [](EngineRig& rig) {
             rig.loop.state->playerFailed({platform::PlayerFailure::deviceLost, "The audio output device went away"});
         },
         AppLocale::brazilianPortuguese(),
         "O dispositivo de áudio se desconectou: a varredura parou. Meça novamente quando ele voltar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig({}, c.locale);
        rig.start();
        // The fault has to strike while pass 1 is truly under way, so the wait is for a progress
        // above 0.2 and not just for the announcement of the pass.
        ASSERT_TRUE(rig.runUntil([&] {
            return !rig.stages.empty() && rig.stages.back().phase == CapturePhase::sweeping && rig.stages.back().pass == 1 &&
                   rig.stages.back().fraction > 0.2;
        }));
        // The fault calls the player's failure handler directly, so it has to be installed by now,
        // and the recorder must be running for the later check that it stopped to mean anything.
        ASSERT_TRUE(rig.loop.state->playerFailed && rig.loop.state->recording());
        // Simulated time is noted so that the reaction can be measured: at most 50 ms, where
        // playing the pass to its end would take seconds.
        const Millis faultAt = rig.clock.now();
        c.fault(rig);
        ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }));
        EXPECT_LE((rig.clock.now() - faultAt).count(), 50) << "the pass played on";
        EXPECT_EQ(rig.stages.back(), CaptureProgress::plain(CapturePhase::failed));
        // One announcement means that neither the second pass nor a repeat of the first was tried
        // after the fault.
        EXPECT_EQ(rig.passAnnouncements().size(), 1u);
        EXPECT_EQ(rig.engine->takeError(), c.error);
        EXPECT_FALSE(rig.loop.state->recording());
        EXPECT_FALSE(rig.loop.state->playing);
        EXPECT_TRUE(rig.frames.empty());
    }
}

// Each round is a fresh capture cancelled at a later wait, so all eight points where the sequence
// is suspended are covered one by one.
TEST(SweepEngine, CancelledAtEachWaitEndsSilently) {
    // The waits of a two-pass capture: burst pre-roll, burst, pause; pass 1 pre-roll, pass 1; pause,
    // pass 2 pre-roll, pass 2.
    for (int wait = 1; wait <= 8; ++wait) {
        EngineRig rig;
        rig.start();
        ASSERT_TRUE(rig.runUntil([&] { return rig.scheduler.waits >= wait; })) << wait;
        // Counted before the cancel: a cancelled capture reports nothing further, not even a
        // failed stage.
        const std::size_t stagesAtCancel = rig.stages.size();
        rig.operation->cancel();
        // 15 s outlast a whole pass, so a sequence that ignored the cancel would show up as
        // another wait or stage. The same time is given again after the stop.
        rig.clock.advance(Millis(15000));
        rig.stop();
        rig.clock.advance(Millis(15000));
        EXPECT_EQ(rig.stages.size(), stagesAtCancel) << "wait " << wait;
        EXPECT_EQ(rig.scheduler.waits, wait) << "no wait after the cancelled one";
        EXPECT_TRUE(rig.frames.empty());
        EXPECT_FALSE(rig.engine->takeError()) << wait;
        EXPECT_FALSE(rig.loop.state->recording()) << wait;
    }
}

TEST(SweepEngine, AfterACancelledBurstTheNextCaptureWritesAndPlaysTheSweep) {
    EngineRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.scheduler.waits >= 2; }));  // the burst is playing
    rig.operation->cancel();
    rig.clock.advance(Millis(2000));
    rig.stop();
    // The sweep is written first and the burst after it, so a cancel during the burst leaves the
    // burst as the last thing written.
    EXPECT_EQ(rig.io->prepared, (std::vector<std::size_t>{kSweepFrames, kBurstFrames}));

    // Both lists are cleared so that they hold the second capture alone.
    rig.io->prepared.clear();
    rig.loop.state->playedFrames.clear();
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }));
    EXPECT_EQ(rig.stages.back().phase, CapturePhase::curveReady);
    // Because the burst was written last, the sweep is written again before the burst, and once
    // more for the passes. Pass 2 reuses it: two sweeps are played after the burst, but no further
    // write follows.
    EXPECT_EQ(rig.io->prepared, (std::vector<std::size_t>{kSweepFrames, kBurstFrames, kSweepFrames}));
    EXPECT_EQ(rig.loop.state->playedFrames, (std::vector<std::size_t>{kBurstFrames, kSweepFrames, kSweepFrames}));

    // After a normal capture the same band writes no file before the burst; a new band does.
    rig.stop();
    rig.io->prepared.clear();
    rig.stages.clear();
    rig.start();
    // By the first pass announcement both writes are done, so the capture can be cancelled without
    // waiting for its curve.
    ASSERT_TRUE(rig.runUntil([&] { return rig.passAnnouncements().size() == 1; }));
    EXPECT_EQ(rig.io->prepared, (std::vector<std::size_t>{kBurstFrames, kSweepFrames}));
    rig.operation->cancel();
    rig.clock.advance(Millis(15000));
    rig.stop();
    rig.io->prepared.clear();
    rig.engine->setSweepBand(SweepBand{200.0, 20000.0});
    rig.start();
    // One write is enough to see what comes first, and it also makes front() valid.
    ASSERT_TRUE(rig.runUntil([&] { return rig.io->prepared.size() >= 1; }));
    EXPECT_EQ(rig.engine->playbackSweep().startHz, 200.0);
    // The narrower band has the same frame count as the default one, so the length alone cannot
    // tell them apart; the start frequency above does.
    EXPECT_EQ(rig.io->prepared.front(), kSweepFrames);
    rig.operation->cancel();
    rig.clock.advance(Millis(15000));
    rig.stop();
}

TEST(SweepEngine, ClippingCountsFromTheSweepPassesOnAndTheInputIsTheSelectedOne) {
    EngineRig rig;
    rig.loop.state->inputs = {{"mic-a", "Built-in Microphone"}, {"mic-b", "USB Mic"}};
    AudioDeviceProvider provider(std::make_unique<AudioDeviceService>(rig.loop.recorders(), &rig.prefs));
    provider.initialize();
    provider.selectInputDevice("mic-b");
    // The engine is initialized with the provider after the choice of microphone and before the
    // start, so the recordings ask for "mic-b".
    auto initialized = track(rig.engine->initialize(&provider));
    EXPECT_TRUE(initialized->done);
    // The burst clips; pass 1 clips once, five seconds in.
    rig.loop.setSystem([state = rig.loop.state.get(), n = std::size_t(0)](double x) mutable {
        const std::size_t index = state->recordings.size() - 1;
        if (index == 0) return 1.0;
        if (index == 1 && ++n == 240000) return 1.0;
        return 0.5 * x;
    });
    rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.passAnnouncements().size() == 2; }));
    ASSERT_GE(rig.loop.state->recordings.size(), 1u);
    EXPECT_EQ(rig.loop.state->recordings[0].deviceId, "mic-b");
    // Zero stands for "not found yet", so the loop keeps the first frame whose progress is above
    // zero. Frames of the burst have a progress of zero.
    std::size_t firstPassStart = 0;
    for (std::size_t i = 0; i < rig.levels.size(); ++i)
        if (rig.levels[i].sweepProgress > 0.0 && !firstPassStart) firstPassStart = i;
    // This guards the index minus one on the next line as well as proving that burst frames came
    // first.
    ASSERT_GT(firstPassStart, 0u);
    EXPECT_TRUE(rig.levels[firstPassStart - 1].clipped);  // during the burst
    EXPECT_FALSE(rig.levels[firstPassStart].clipped);     // the burst's clipping is forgotten
    // A single full-scale sample five seconds in is still flagged in the latest frame, so the flag
    // is held within the passes and reset just at their start.
    EXPECT_TRUE(rig.levels.back().clipped);               // pass 1 clipped: it stays
    rig.operation->cancel();
    rig.clock.advance(Millis(15000));
    rig.stop();
}

TEST(SweepEngine, BurstIsHeardFromMinusFortyDbfs) {
    EXPECT_TRUE(SweepAudioEngine::soundCheckReport(-40.0).wasHeard);
    EXPECT_FALSE(SweepAudioEngine::soundCheckReport(-40.1).wasHeard);
    // The measured level is reported even when the burst counts as not heard.
    EXPECT_EQ(SweepAudioEngine::soundCheckReport(-40.1).burstRmsDbfs, QList<double>{-40.1});
}

TEST(SweepEngine, AnEngineDestroyedMidCaptureEndsItsSequenceSilently) {
    // These waits are the burst, pass 1 and the pause after it: two with sound running and one
    // between recordings.
    for (int wait : {2, 5, 6}) {
        EngineRig rig;
        rig.start();
        ASSERT_TRUE(rig.runUntil([&] { return rig.scheduler.waits >= wait; })) << wait;
        rig.engine.reset();
        // Advancing past every pending delay gives a suspended sequence its chance to resume. It
        // must end there without using the destroyed engine or asking for another wait.
        rig.clock.advance(Millis(20000));
        EXPECT_EQ(rig.scheduler.waits, wait) << "no wait after the engine went away";
    }
}
