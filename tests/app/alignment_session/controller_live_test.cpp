/*
 * Checks the measuring rounds: starting and stopping the live measurement, taking captures by hand
 * or automatically, and ending up with a submitted round or a reason why nothing was measured.
 * Frames and levels are played into the engines, the controller keeps what is usable, and a
 * capture stores the result under the way or probe take whose turn it is and moves viaIndex on.
 * Time comes from a clock the tests advance themselves, so windows and timeouts are exact. Most
 * tests enter at measuring and go live first, as frames matter to a running measurement.
 */
#include <gtest/gtest.h>

#include "app/alignment_session/measurement_fixture.h"

namespace quorvalen {
namespace {

using namespace testing;

// Measuring rounds past the level setup, with the processor connected.
class LiveMeasurementTest : public MeasurementFixture {};

// The sweep starts at a fraction of the lowest usable frequency: 0.8 for the tweeter (3000 to 2400
// Hz) and 0.85 for the others (800 to 680 Hz). It does not go under 20 Hz: 0.85 of 20 would be 17,
// yet the band starts at 20.
TEST_F(LiveMeasurementTest, TheSweepBandStartsBelowTheLowestUsableFrequency) {
    struct Case {
        TransducerFamily family;
        double lowestHz;
        double startHz;
    };
    for (const Case& c : std::vector<Case>{{TransducerFamily::tweeter, 3000.0, 2400.0},
                                           {TransducerFamily::cone, 25.0, 21.25},
                                           {TransducerFamily::compressionDriver, 800.0, 680.0},
                                           {TransducerFamily::cone, 20.0, 20.0}}) {
        SCOPED_TRACE(c.lowestHz);
        TransducerClass transducer;
        transducer.family = c.family;
        transducer.hpfMinHz = c.lowestHz;
        const SweepBand band = AiAlignmentController::sweepBandFor(transducer);
        EXPECT_DOUBLE_EQ(band.startHz, c.startHz);
        EXPECT_DOUBLE_EQ(band.endHz, 20000.0);
    }
}

// A curve is taken without a tap when its repeat deviation is at most 1.5 dB and the input did not
// clip. The limit itself still passes, 1.6 dB does not, and clipping blocks even a 1.0 dB curve.
TEST_F(LiveMeasurementTest, ACurveReadyAndRepeatableIsCapturedOnceByItself) {
    struct Case {
        const char* name;
        double ruler;
        bool clipped;
        bool captured;
    };
    const std::vector<Case> cases{
        {"repeats within 1.5 dB", 1.5, false, true},
        {"repeats within 1.6 dB", 1.6, false, false},
        {"the input clipped", 1.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        connectTo(playing(ProcessorProfile::lumetra()));
        openMeasuring(AlignmentEngineKind::sweep, ways(2));
        goLive();
        ASSERT_TRUE(alignment->automationNote().isEmpty()) << alignment->automationNote().toStdString();
        // The frame and the level come before the curve stage, because the decision to capture is
        // made when that stage arrives and needs both.
        sweepEngine->play(frameWith(0.9));
        AlignmentLevelFrame level = loudLevel();
        level.clipped = c.clipped;
        sweepEngine->playLevel(level);
        sweepEngine->playStage(curveReady(c.ruler));
        // The repeated stage checks that a run captures once. Were it taken again, the second way
        // would be filled with the first way's curve and viaIndex would pass 1.
        sweepEngine->playStage(curveReady(c.ruler));
        settle();
        EXPECT_EQ(alignment->state().captures.contains("grave"), c.captured);
        // Rows that must not capture end here, since the holding and re-arming below need a stored
        // curve.
        if (!c.captured) continue;
        EXPECT_EQ(alignment->state().viaIndex, 1) << "a second curveReady of the same run takes nothing";
        EXPECT_EQ(alignment->state().captures.size(), 1);
        EXPECT_EQ(alignment->state().capture.phase, CapturePhase::stored) << "the sweep curve is held";
        EXPECT_TRUE(alignment->holdsStoredCurve());
        // A stored sweep curve stays on show for 7 s before the round moves on by itself. The
        // clock does not run alone, so the release happens through this advance.
        clock.advance(Millis(7000));
        settle();
        EXPECT_FALSE(alignment->holdsStoredCurve()) << "released after 7 s";
        EXPECT_EQ(alignment->state().capture.phase, CapturePhase::idle);

        // The next start arms the automatic capture again.
        goLive();
        // The second run belongs to the next way, which is why the capture is expected under
        // another id.
        sweepEngine->play(frameWith(0.9));
        sweepEngine->playLevel(loudLevel());
        sweepEngine->playStage(curveReady(1.0));
        settle();
        EXPECT_TRUE(alignment->state().captures.contains("medio"));
    }
}

// Once the automatic advance is cancelled, time no longer releases a held curve and advance() has
// to do it.
TEST_F(LiveMeasurementTest, AHeldCurveWaitsForAdvanceOnceTheAutomaticAdvanceIsStopped) {
    openMeasuring(AlignmentEngineKind::sweep, ways(2));
    int emitted = 0;
    alignment->addListener([&] { emitted += 1; });
    alignment->cancelAutoAdvance();
    alignment->cancelAutoAdvance();
    EXPECT_EQ(emitted, 1) << "stopping twice emits once";
    captureRepeatableSweep();
    ASSERT_TRUE(alignment->holdsStoredCurve());
    // 20 s is well beyond the 7 s after which the curve would otherwise have been released.
    clock.advance(Millis(20000));
    settle();
    EXPECT_TRUE(alignment->holdsStoredCurve());
    alignment->advance();
    settle();
    EXPECT_FALSE(alignment->holdsStoredCurve());
    EXPECT_EQ(alignment->state().capture.phase, CapturePhase::idle);
    // With no curve held, a further advance could only send the round, and that must wait until
    // the second way is captured.
    alignment->advance();
    EXPECT_TRUE(submissions().empty()) << "the round still misses a way";
}

TEST_F(LiveMeasurementTest, TheFrameWindowKeepsTwoSecondsOfCapturableFrames) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    goLive();
    interfaceEngine->play(frameWith(0.5));
    clock.advance(Millis(1000));
    interfaceEngine->play(frameWith(0.9));
    AlignmentTfFrame warming = frameWith(0.1);
    // Marked as not capturable, this frame is left out whatever its age; its low coherence of 0.1
    // would show at once if it were counted.
    warming.capturable = false;
    interfaceEngine->play(warming);
    clock.advance(Millis(1100));
    interfaceEngine->play(frameWith(0.9));
    interfaceEngine->playLevel(loudLevel());
    ASSERT_TRUE(alignment->state().canCapture());
    ASSERT_TRUE(drive(alignment->captureCurrent()));
    ASSERT_TRUE(alignment->state().captures.contains("grave"));
    const ViaCapture& capture = alignment->state().captures["grave"];
    EXPECT_NEAR(capture.coherence[0], 0.9, 1e-9) << "the frame 2.1 s older and the warming frame are left out";
    EXPECT_FALSE(capture.accumulated) << "frames without spectra leave the live sum empty";
    EXPECT_EQ(capture.repeatDeviationDb, std::nullopt);
    EXPECT_FALSE(alignment->state().isLive);
    // The round has a single way, so its one capture completes the round and leads to exactly one
    // submission.
    EXPECT_EQ(submissions(), std::vector<bool>{false}) << "the complete round is sent";
}

// Frames that carry spectra are summed while live, and the capture is built from that sum. The
// measurement is half the reference in each bin, and 20 log10(0.5) is -6.02 dB.
TEST_F(LiveMeasurementTest, ASummedInterfaceCaptureNotesTheAccumulatedRulerForTheSession) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    goLive();
    constexpr int bins = 64;
    FrameSpectra spectra;
    for (int k = 0; k < bins; ++k) {
        spectra.referenceSpectrum.append(Complex(1.0, 0.0));
        spectra.measurementSpectrum.append(Complex(0.5, 0.0));
    }
    AlignmentTfFrame frame = frameWith(0.9);
    frame.spectra = spectra;
    for (int i = 0; i < 40; ++i) interfaceEngine->play(frame);
    interfaceEngine->playLevel(loudLevel());
    ASSERT_TRUE(alignment->state().latestFrame);
    EXPECT_NEAR(alignment->state().latestFrame->magnitudeDb[1], -6.02, 0.01) << "the live sum is shown";
    ASSERT_TRUE(alignment->state().canCapture()) << "settled or at the frame ceiling";
    ASSERT_TRUE(drive(alignment->captureCurrent()));
    const ViaCapture& capture = alignment->state().captures["grave"];
    ASSERT_TRUE(capture.accumulated);
    // The count shows that each of the 40 frames played went into the sum.
    EXPECT_EQ(capture.accumulated->frameCount, 40);
    EXPECT_NEAR(capture.magnitudeDb[0], -6.02, 0.01);
    // A summed capture has no repeat deviation of its own; the ruler of the sum is kept for the
    // session instead.
    EXPECT_EQ(capture.repeatDeviationDb, std::nullopt);
    EXPECT_EQ(alignment->sessionWorstRulerDb(), 0.8);
}

// Until the reference take exists the summed duration is 2 s. After it, the duration is the time
// from going live to that capture, here 9.5 s.
TEST_F(LiveMeasurementTest, TheReferenceTakeOfASetCRoundSetsTheSummedCaptureDuration) {
    openMeasuring(AlignmentEngineKind::interface, ways(2), "set_c");
    ASSERT_TRUE(alignment->state().provesByInversion);
    EXPECT_EQ(alignment->summedCaptureDuration(), Millis(2000));
    goLive();
    clock.advance(Millis(9500));
    // The frame is played after the clock moves, so it is fresh at the capture and not outside the
    // two-second window.
    interfaceEngine->play(frameWith(0.9));
    interfaceEngine->playLevel(loudLevel());
    ASSERT_TRUE(drive(alignment->captureCurrent()));
    // In a round that proves by inversion the first take is the reference probe, stored among the
    // probe captures and not under a way.
    ASSERT_TRUE(alignment->state().probeCaptures.contains(ProbeTake::reference));
    EXPECT_EQ(alignment->summedCaptureDuration(), Millis(9500));
}

TEST_F(LiveMeasurementTest, ARoundThatReadsDelaysStoresThreeReadingsWithEachWay) {
    openMeasuring(AlignmentEngineKind::interface, ways(2));
    AlignmentSessionView view = *alignment->state().session;
    // The session has to accept delay readings before beginMeasurement is called again, so that
    // the new round is set up to read them.
    view.acceptsDelayReadings = true;
    alignment->emitChanges({.session = view});
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(alignment->state().readsDelayOfEachVia);
    interfaceEngine->playedDelaySeconds = 0.0042;
    std::vector<int> shownReadings;
    // Notes how many readings are on show at each change during the reading phase, so the last
    // entry tells whether the third one was shown too.
    alignment->addListener([&] {
        if (alignment->state().capture.phase == CapturePhase::readingDelay)
            shownReadings.push_back(static_cast<int>(alignment->state().capture.readings.size()));
    });
    goLive();
    interfaceEngine->play(frameWith(0.9));
    interfaceEngine->playLevel(loudLevel());
    ASSERT_TRUE(drive(alignment->captureCurrent()));
    ASSERT_TRUE(alignment->state().captures.contains("grave"));
    const ViaCapture& capture = alignment->state().captures["grave"];
    ASSERT_TRUE(capture.delayReadingsSeconds);
    ASSERT_EQ(capture.delayReadingsSeconds->size(), 3);
    // A missing reading becomes 0 here and fails against 0.0042, where reading an empty optional
    // directly would throw.
    for (const std::optional<double>& reading : *capture.delayReadingsSeconds) EXPECT_NEAR(reading.value_or(0), 0.0042, 1e-9);
    EXPECT_EQ(shownReadings.back(), 3) << "each reading is shown as it arrives";
    EXPECT_EQ(alignment->state().viaIndex, 1);
    EXPECT_FALSE(interfaceEngine->isDelayEstimationEnabled()) << "the estimation switch is put back";
}

// Each redo goes back one place and drops what was stored there. With three ways, places 0 to 2
// are the ways and place 3 is the reference probe, so going from 4 to 3 removes the probe and from
// 3 to 2 the last way.
TEST_F(LiveMeasurementTest, RedoingThePreviousCaptureDropsItsEntry) {
    openMeasuring(AlignmentEngineKind::interface, ways(3));
    ViaCapture capture;
    QMap<QString, ViaCapture> captures;
    for (const char* id : {"grave", "medio", "agudo"}) {
        capture.id = id;
        captures.insert(id, capture);
    }
    QMap<ProbeTake, ViaCapture> probes;
    // The probe reuses the last capture of the loop, id included; the test looks at its presence
    // and not at its content.
    probes.insert(ProbeTake::reference, capture);
    alignment->emitChanges({.probesPolarityAfterVias = true, .viaIndex = 4, .captures = captures, .probeCaptures = probes});
    ASSERT_TRUE(drive(slotOf(alignment->redoPreviousCapture())));
    EXPECT_EQ(alignment->state().viaIndex, 3);
    EXPECT_TRUE(alignment->state().probeCaptures.isEmpty());
    EXPECT_EQ(alignment->state().captures.size(), 3);
    ASSERT_TRUE(drive(slotOf(alignment->redoPreviousCapture())));
    EXPECT_EQ(alignment->state().viaIndex, 2);
    // QMap returns its keys sorted, which puts "grave" before "medio" whatever the order of
    // insertion.
    EXPECT_EQ(alignment->state().captures.keys(), (QStringList{"grave", "medio"}));

    alignment->emitChanges({.viaIndex = 0, .captures = QMap<QString, ViaCapture>{}});
    ASSERT_TRUE(drive(slotOf(alignment->redoPreviousCapture())));
    EXPECT_EQ(alignment->state().viaIndex, 0) << "nothing to drop at the first way";
}

TEST_F(LiveMeasurementTest, AStartThatCannotMeasureSaysWhy) {
    struct Case {
        const char* name;
        // Selects what goes wrong: 0 an input that looks internal, 1 an engine that fails to
        // start, 2 an unrecognized speaker class, 3 a speaker without a class id.
        int fault;
        QString error;
    };
    const std::vector<Case> cases{
        {"internal microphone", 0,
         "The audio input looks like the internal microphone — dual-channel TF mode requires an interface with "
         "loopback on the right channel."},
        {"engine start fails", 1,
         "Failed to start audio: device busy"},
        {"unknown speaker",
         2,
         "The app did not recognize the speaker declared on Way 1 and will not measure it without knowing from "
         "which frequency it can play. Check the internet connection and tap Measure again. If it persists, end the "
         "session and set up the system declaring this speaker again. (\"mystery_9\")"},
        {"speaker without a class id", 3,
         "The app did not recognize the speaker declared on Way 1 and will not measure it without knowing from "
         "which frequency it can play. Check the internet connection and tap Measure again. If it persists, end the "
         "session and set up the system declaring this speaker again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        connectTo(playing(ProcessorProfile::lumetra()));
        openMeasuring(AlignmentEngineKind::interface, ways(1));
        if (c.fault == 0) interfaceEngine->looksInternal = true;
        if (c.fault == 1) interfaceEngine->startFailure = "device busy";
        // The speaker faults are put into a copy of the ways and emitted, so the start meets them
        // as part of the session's state. The error quotes the class id when there is one.
        if (c.fault >= 2) {
            QList<AiViaConfig> vias = alignment->state().vias;
            vias[0].transducer = ViaTransducer{c.fault == 2 ? "mystery_9" : "", 1};
            alignment->emitChanges({.vias = vias});
        }
        // The start itself completes normally in each case; the refusal is visible in the error
        // text, with the measurement not live and the capture idle.
        ASSERT_TRUE(drive(alignment->startLiveMeasurement()));
        EXPECT_FALSE(alignment->state().isLive);
        EXPECT_EQ(alignment->state().errorMessage, c.error);
        EXPECT_EQ(alignment->state().capture.phase, CapturePhase::idle);
    }
}

TEST_F(LiveMeasurementTest, NothingStartsWhileLiveOrWhileTheProcessorIsAway) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    goLive();
    // A refused start is done on return, without any driving, and leaves the engine's start count
    // alone.
    EXPECT_TRUE(alignment->startLiveMeasurement().isDone());
    EXPECT_EQ(interfaceEngine->starts, 1);
    // Stopping first makes sure that the second refusal comes from the absent processor and not
    // from a measurement still live.
    ASSERT_TRUE(drive(slotOf(alignment->stopLiveMeasurement())));
    EXPECT_FALSE(alignment->state().isLive);
    alignment->setAutomation(nullptr);
    EXPECT_TRUE(alignment->startLiveMeasurement().isDone());
    EXPECT_EQ(interfaceEngine->starts, 1);
}

TEST_F(LiveMeasurementTest, AWayTooWeakToCaptureOffersOneRaiseInAKeptGainsSession) {
    // This test passes through a real level setup, because the raise builds on the master that a
    // confirmed one leaves behind.
    openAtLevelSetup(AlignmentEngineKind::interface, ways(1));
    ASSERT_TRUE(drive(slotOf(alignment->leaveLoopbackGain())));
    interfaceMeter->play(-20.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelAutoStatus == AutoLevelStatus::ready; }));
    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring);
    goLive();
    interfaceEngine->play(frameWith(0.9));
    AlignmentLevelFrame weak = loudLevel();
    // At -56 dBFS the way is too weak to capture, while the frame's coherence of 0.9 is the same
    // as in the captures that succeed.
    weak.measurementDbfs = -56.0;
    interfaceEngine->playLevel(weak);
    EXPECT_FALSE(alignment->offersWeakViaRaise()) << "a session that adjusts the gains is not offered the raise";
    // Nothing but this setting changes between the two checks, so it is what decides whether the
    // raise is offered.
    alignment->processorSide().setSessionKeepsGains(true);
    ASSERT_TRUE(alignment->offersWeakViaRaise());

    ASSERT_TRUE(drive(slotOf(alignment->raiseVolumeForWeakVia())));
    EXPECT_FALSE(alignment->state().isLive);
    EXPECT_TRUE(alignment->isRaisingForWeakVia());
    // The raise is used up when it starts, not when it succeeds.
    EXPECT_FALSE(alignment->hasWeakViaRaiseLeft());
    EXPECT_TRUE(driveUntil([&] { return interfaceMeter->running; })) << "the raise listens to the level meter";
}

TEST_F(LiveMeasurementTest, EndingTheSessionStopsTheLiveMeasurementFirst) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    goLive();
    const int stops = interfaceEngine->stops;
    alignment->abandonSession();
    ASSERT_TRUE(alignment->leaving());
    // The slot is copied out, so the test waits on the same ending even if the controller drops
    // its own while it runs.
    const AsyncSlot<Nothing> leaving = *alignment->leaving();
    ASSERT_TRUE(drive(leaving));
    // Compared with the count from before the end, and not with a fixed number, so further stops
    // during the ending are allowed.
    EXPECT_GT(interfaceEngine->stops, stops);
    EXPECT_FALSE(alignment->state().isLive);
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::config);
    interfaceEngine->play(frameWith(0.9));
    EXPECT_FALSE(alignment->state().latestFrame) << "frames after the end are ignored";
}

// The second start arrives while the first is still waiting, so it is not turned away as already
// live. Both slots complete, but the overtaken one leaves before reaching the engine, which is
// started once.
TEST_F(LiveMeasurementTest, ASecondStartOvertakesTheFirstAtItsNextCheck) {
    openMeasuring(AlignmentEngineKind::interface, ways(1));
    const AsyncSlot<Nothing> first = alignment->startLiveMeasurement();
    ASSERT_FALSE(first.isDone()) << "the first start waits for the processor";
    const AsyncSlot<Nothing> second = alignment->startLiveMeasurement();
    ASSERT_TRUE(drive(first));
    ASSERT_TRUE(drive(second));
    EXPECT_EQ(interfaceEngine->starts, 1);
    EXPECT_TRUE(alignment->state().isLive);
}

}  // namespace
}  // namespace quorvalen
