/*
 * Checks the level setup that precedes measuring, where the controller moves the processor's
 * master until the microphone level fits a window. Readings enter through the played meters, the
 * controller judges them and writes a new master, and the tests compare its state with the
 * simulated processor. That path is asynchronous, so drive and driveUntil run it until a result
 * shows, while settle lets pending work finish when nothing should change. From there the tests
 * leave the setup by confirming, skipping, a failed meter start, an app pause or a lost processor.
 */
#include <gtest/gtest.h>

#include "app/alignment_session/measurement_fixture.h"

namespace quorvalen {
namespace {

using namespace testing;

using LevelSetupTest = MeasurementFixture;

// The same -40 dBFS reading is played three times, so the differing outcomes come from its place
// in the sequence: judged, shown without being judged, then judged again.
TEST_F(LevelSetupTest, TheAutomaticLevelStepsTheMasterAndSkipsTheReadingAfterEachWrite) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(2));
    EXPECT_FALSE(alignment->state().isSettingLoopbackGain);
    ASSERT_DOUBLE_EQ(masterDb(), -53.0) << "the outputs were protected before the zeroing";

    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -51.5; }));
    EXPECT_EQ(alignment->state().levelAutoStatus, AutoLevelStatus::adjusting);
    EXPECT_DOUBLE_EQ(masterDb(), -51.5);

    // The command count is taken before the second reading, so writesSince reports the writes that
    // follow it and not the step just made.
    const qsizetype before = processor.commands().size();
    sweepMeter->play(-40.0);
    settle();
    EXPECT_TRUE(writesSince(before).isEmpty()) << "the reading after a write is shown, not judged";
    ASSERT_TRUE(alignment->state().levelReading);
    EXPECT_DOUBLE_EQ(alignment->state().levelReading->levelDbfs, -40.0);

    // With one reading let pass after the write, this one is judged: -51.5 plus another 1.5 dB
    // gives -50.0.
    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -50.0; }));
}

TEST_F(LevelSetupTest, AutomaticLevelStatusesAtTheWindowAndTheMasterLimits) {
    struct Case {
        const char* name;
        // Tenths of a decibel, the unit of the simulated processor: -530 is -53.0 dB. The expected
        // master in masterAfter is in whole decibels.
        int masterTenths;
        double level;
        bool clipped;
        AutoLevelStatus status;
        double masterAfter;
    };
    // One way: the window is -36 to -12 dBFS.
    const std::vector<Case> cases{
        {"inside the window", -530, -20.0, false, AutoLevelStatus::ready, -53.0},
        {"too loud", -300, -10.0, false, AutoLevelStatus::adjusting, -31.5},
        {"too loud at the floor", -530, -10.0, false, AutoLevelStatus::sourceHot, -53.0},
        {"clipped inside the window", -300, -20.0, true, AutoLevelStatus::adjusting, -31.5},
        {"too quiet at the top", -120, -45.0, false, AutoLevelStatus::sourceLow, -12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a rebuilt fixture and a new connection, so no master or status carries
        // over from the row before.
        build();
        connectTo(playing(ProcessorProfile::lumetra()));
        openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
        SimulatedProcessorState state = processor.state();
        state.masterTenths = c.masterTenths;
        processor.setState(state);
        // The start value goes both into the simulated processor and into the controller's own
        // level. The next step is then counted from the master the processor really has.
        alignment->processorSide().setLevelMasterDb(c.masterTenths / 10.0);
        sweepMeter->play(c.level, c.clipped);
        // Status and master are awaited together. In the rows that expect no move the master is
        // right from the start, so there the status is what proves that the reading was judged.
        EXPECT_TRUE(driveUntil([&] {
            return alignment->state().levelAutoStatus == c.status && masterDb() == c.masterAfter;
        })) << masterDb();
    }
}

// Follows the level facts from the confirm into a capture. The confirm adds 3 dB to the found
// -53.0, the meter stops, and the capture taken afterwards has to record both masters and their
// difference.
TEST_F(LevelSetupTest, ConfirmingRaisesTheMasterForTheIsolatedWaysAndCapturesCarryTheLevelFacts) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
    sweepMeter->play(-20.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelAutoStatus == AutoLevelStatus::ready; }));
    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
    EXPECT_FALSE(sweepMeter->running);
    EXPECT_EQ(alignment->masterFoundDb(), -53.0);
    EXPECT_EQ(alignment->processorSide().alignmentMasterDb(), -50.0) << "floor(min(-12 - -20, 3)) = 3 dB";
    EXPECT_DOUBLE_EQ(masterDb(), -50.0);

    // A capture of the round carries the facts of this level setup.
    ASSERT_TRUE(drive(alignment->startLiveMeasurement()));
    ASSERT_TRUE(alignment->state().isLive) << alignment->state().errorMessage.value_or("").toStdString();
    // A frame and a level both have to arrive after going live before the test expects canCapture
    // to hold.
    sweepEngine->play(frameWith(0.9));
    sweepEngine->playLevel(loudLevel());
    ASSERT_TRUE(alignment->state().canCapture());
    alignment->captureCurrent();
    ASSERT_TRUE(driveUntil([&] { return alignment->state().captures.contains("grave"); }));
    const LevelSetupRecord& facts = alignment->state().captures["grave"].levelSetup;
    EXPECT_EQ(facts.masterFoundDb, -53.0);
    EXPECT_EQ(facts.alignmentMasterDb, -50.0);
    // The raise is the distance between the two masters above: -50.0 less -53.0 is 3.0 dB.
    EXPECT_EQ(facts.raiseDb, 3.0);
    EXPECT_EQ(facts.playbackVolume, 0.5);
}

// At -12.4 dBFS just 0.4 dB is left below the -12 top of the window. Rounded down to whole
// decibels that is a raise of 0, so the master found is also the alignment master.
TEST_F(LevelSetupTest, ConfirmAtTheTopOfTheWindowLeavesTheMaster) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
    sweepMeter->play(-12.4);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelAutoStatus == AutoLevelStatus::ready; }));
    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    EXPECT_EQ(alignment->processorSide().alignmentMasterDb(), -53.0);
    EXPECT_DOUBLE_EQ(masterDb(), -53.0);
}

// Skipping moves on to measuring without a level: the master returns to -20.0, where it stood
// before the setup, and the found and alignment masters are left unset.
TEST_F(LevelSetupTest, SkippingGivesTheClientsMasterBackAndEndsTheLevelFacts) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(2));
    ASSERT_TRUE(drive(slotOf(alignment->skipLevelSetup())));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
    EXPECT_DOUBLE_EQ(masterDb(), -20.0) << "the client's master";
    EXPECT_FALSE(alignment->processorSide().alignmentMasterDb());
    EXPECT_FALSE(alignment->masterFoundDb());
    EXPECT_FALSE(alignment->firstMasterFoundDb());
    EXPECT_FALSE(alignment->canRedoLevel()) << "no redo and no weak-way raise later";
    // Even a redo that is owed explicitly must not lead back to the level setup, because no found
    // master is left for it to start from.
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
}

// The interface engine puts a loopback gain step ahead of the automatic level. While it lasts,
// confirming and meter readings have no effect on step or master, and leaveLoopbackGain is the way
// on.
TEST_F(LevelSetupTest, TheLoopbackGainStepMutesEverythingUntilTheWaysAreReleased) {
    openAtLevelSetup(AlignmentEngineKind::interface, ways(2));
    EXPECT_TRUE(alignment->state().isSettingLoopbackGain);
    for (const SimulatedChannel& channel : processor.state().channels) EXPECT_TRUE(channel.muted);

    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup) << "confirm does nothing during the loopback step";
    interfaceMeter->play(-40.0);
    settle();
    EXPECT_DOUBLE_EQ(masterDb(), -53.0) << "the automatic level waits for the loopback step";

    ASSERT_TRUE(drive(slotOf(alignment->leaveLoopbackGain())));
    EXPECT_FALSE(alignment->state().isSettingLoopbackGain);
    const std::vector<SimulatedChannel>& channels = processor.state().channels;
    // Two ways use channels 0 and 1, so those are released while the channels from index 2 up stay
    // muted.
    for (int i = 0; i < static_cast<int>(channels.size()); ++i)
        EXPECT_EQ(channels[i].muted, i > 1) << "channel " << i;
}

// Frames of a pure delay of D samples: the reference is held back by the first arrival less 1 ms.
TEST_F(LevelSetupTest, ConfirmHoldsTheReferenceBackByTheFirstArrival) {
    for (int delay : {300, 1000}) {
        SCOPED_TRACE(delay);
        build();
        connectTo(playing(ProcessorProfile::lumetra()));
        openAtLevelSetup(AlignmentEngineKind::interface, ways(1));
        ASSERT_TRUE(drive(slotOf(alignment->leaveLoopbackGain())));
        constexpr int bins = 4096;
        FrameSpectra spectra;
        for (int k = 0; k < bins; ++k) {
            // The reference ripples between 0.5 and 1.5 and never reaches zero, so dividing the
            // measurement by it is defined in every bin and leaves the delay alone.
            const double reference = 1.0 + 0.5 * std::cos(0.37 * k);
            // The 4096 bins cover half of an 8192-point transform, so a delay of D samples turns
            // bin k by -2 pi k D / 8192. For D = 300 that is about -0.23 radians per bin.
            const double angle = -2.0 * std::numbers::pi * k * delay / (2.0 * bins);
            spectra.referenceSpectrum.append(Complex(reference, 0.0));
            spectra.measurementSpectrum.append(Complex(reference * std::cos(angle), reference * std::sin(angle)));
        }
        AlignmentTfFrame frame = frameWith(0.9);
        frame.spectra = spectra;
        // The frames are played before the confirm, which takes the first arrival from what has
        // been received by then.
        for (int i = 0; i < 3; ++i) interfaceEngine->play(frame);
        interfaceMeter->play(-20.0);
        ASSERT_TRUE(driveUntil([&] { return alignment->state().levelAutoStatus == AutoLevelStatus::ready; }));
        ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
        // The band-limited response rings a few samples ahead of the delay: the arrival reads at most 12 early.
        EXPECT_LE(interfaceEngine->heldBackSamples, delay - 48);
        // The 48 samples are the 1 ms of margin at 48 kHz. For a delay of 300 the accepted hold is
        // 240 to 252 samples, for 1000 it is 940 to 952.
        EXPECT_GE(interfaceEngine->heldBackSamples, delay - 48 - 12);
    }
}

TEST_F(LevelSetupTest, AFailedMeterStartOpensTheRoundAtMeasuringWithTheText) {
    struct FailingMeter final : AlignmentLevelMeter {
        QCoro::Task<void> start() override {
            // The co_return after the throw is never reached, but it makes this function a
            // coroutine. The exception therefore surfaces when the task is awaited and not at the
            // call itself.
            throw std::runtime_error("no input device");
            co_return;
        }
        QCoro::Task<void> stop() override { co_return; }
        MicSelection mic() const override { return {}; }
        std::optional<double> noiseFloorDbfs() const override { return std::nullopt; }
        QCoro::Task<void> dispose() override { co_return; }
    };
    alignment.reset();
    // The sweep engine's level setup listens to the meter given as levelSetupEngine, so the
    // failing one goes there and the others are the usual played parts.
    AiAlignmentController::Components components{
        .demoEngine = std::make_unique<PlayedStagedEngine>(),
        .sweepEngine = std::make_unique<PlayedStagedEngine>(),
        .interfaceEngine = std::make_unique<PlayedInterfaceEngine>(),
        .levelSetupEngine = std::make_unique<FailingMeter>(),
        .interfaceLevelMeter = std::make_unique<PlayedLevelMeter>(),
        .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); },
    };
    alignment = std::make_unique<AiAlignmentController>(
        std::move(components), AiAlignmentController::Services{.scheduler = clock,
                                                               .preferences = store,
                                                               .defaultBaseUrl = "https://alignment.test",
                                                               .loadContext = []() -> QCoro::Task<SessionContext> {
                                                                   co_return {};
                                                               }});
    alignment->setAutomation(automation);
    // Messages are collected on each change, because a later change of state could replace the
    // text before the test looks at it.
    std::vector<QString> errors;
    alignment->addListener([&] {
        if (alignment->state().errorMessage) errors.push_back(*alignment->state().errorMessage);
    });
    open(AlignmentEngineKind::sweep, ways(1));
    ASSERT_TRUE(driveUntil([&] { return alignment->state().step == AiAlignmentStep::measuring; }));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Failed to start audio: no input device");
    // A meter that cannot start still counts as a finished level setup, so the round is not held
    // up by it.
    EXPECT_TRUE(alignment->processorSide().levelSetupDone());
}

// Pausing stops the meter and resuming starts it a second time, but just while the level setup is
// open. The first reading after the restart is judged at once, from -53.0 to -51.5.
TEST_F(LevelSetupTest, ThePausedLevelSetupRestartsItsMeterOnResume) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
    alignment->handleAppPaused();
    ASSERT_TRUE(driveUntil([&] { return !sweepMeter->running; }));
    ASSERT_TRUE(drive(slotOf(alignment->handleAppResumed())));
    EXPECT_TRUE(sweepMeter->running);
    EXPECT_EQ(sweepMeter->starts, 2);
    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -51.5; }))
        << "the readings are judged again";

    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    alignment->handleAppPaused();
    const int starts = sweepMeter->starts;
    ASSERT_TRUE(drive(slotOf(alignment->handleAppResumed())));
    EXPECT_EQ(sweepMeter->starts, starts) << "outside the level setup nothing restarts";
}

TEST_F(LevelSetupTest, ALevelSetupInterruptedByADropStartsAgainAfterContinue) {
    openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
    // Taking the automation away stands for losing the processor. It halts the meter but keeps the
    // step, so the setup can go on later.
    alignment->setAutomation(nullptr);
    ASSERT_TRUE(driveUntil([&] { return !sweepMeter->running; }));
    ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup) << "level actions wait for the processor";
    // The automation has to be back before resumeAfterReconnect, since the restarted level setup
    // needs a processor to write to.
    alignment->setAutomation(automation);
    ASSERT_TRUE(drive(alignment->resumeAfterReconnect()));
    ASSERT_TRUE(driveUntil([&] { return sweepMeter->running; }));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup);
}

}  // namespace
}  // namespace quorvalen
