/*
 * Runs the working volume step against a simulated processor and a metered fake audio loop, with
 * simulated time for both. Opening reads the master, moves it to the alignment volume and starts
 * music and microphone; stopping lands at the alignment volume, and closing gives back the master
 * read first unless the user kept the new one. The tests follow that master through the commands
 * written and through the processor's state. They also check that the lock on the master panel is
 * released on every way out that they take.
 */
#include <gtest/gtest.h>

#include "app/processor_link/controller_fixture.h"
#include "screens/ai_alignment/services/working_volume_controller.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/state/master_panel_lock.h"
#include "support/task_tracking.h"
#include "working_volume_fixture.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// The step over the simulated processor (master at -20 dB) and a meter over the fake audio loop, with
// the alignment measured at -30 dB and a ruler of 1.5 dB.
class WorkingVolumeStep : public ControllerFixture {
protected:
    FakeAudioLoop loop{clock};
    WorkingVolumeAssets assets{loop};
    std::shared_ptr<GatedStopIo> io = assets.io(loop);
    std::shared_ptr<AlignmentAutomation> automation = std::make_shared<AlignmentAutomation>(controller);
    // Read through a callback when the step asks for it, so a test can change it after the fixture
    // is built.
    bool returned = true;
    int notifications = 0;
    // The lock is shared by the whole process, so a test counts the steps opened since its own
    // start instead of expecting zero.
    int lockBefore = MasterPanelLock::instance().openSteps();

    std::shared_ptr<WorkingVolumeController> make(std::optional<double> volume = -30.0, std::optional<double> ruler = 1.5,
                                                  bool withAutomation = true) {
        WorkingVolumeController::Dependencies d;
        d.scheduler = &clock;
        // A null automation stands for having no processor at all, which differs from having one
        // that is not connected.
        d.automation = withAutomation ? automation : nullptr;
        d.isSessionReturned = [this] { return returned; };
        d.meter = assets.meter(clock, loop, io);
        d.alignmentVolumeDb = volume;
        d.rulerDb = ruler;
        auto step = std::make_shared<WorkingVolumeController>(std::move(d));
        QObject::connect(step.get(), &WorkingVolumeController::changed, [this] { ++notifications; });
        return step;
    }
    // The task has to finish within the budget of simulated time. A failed ASSERT leaves this
    // helper only; the calling test goes on.
    void run(QCoro::Task<void> task, Millis budget = Millis(5000)) {
        auto t = track(std::move(task));
        clock.advance(budget);
        ASSERT_TRUE(t->done);
        ASSERT_FALSE(t->error) << *t->error;
    }
    // The result tells whether the close left the master where it belongs; it is false when the
    // give-back was not confirmed. The 15 s leave room for writes that go unconfirmed.
    bool closeStep(WorkingVolumeController& step) {
        auto closed = slotOf(step.close());
        clock.advance(Millis(15000));
        EXPECT_TRUE(closed.isDone());
        return closed.result();
    }
    double master() const { return processor.state().masterTenths / 10.0; }
    // The master values written since the given command.
    std::vector<double> masterWrites(qsizetype from = 0) const {
        std::vector<double> writes;
        // The prefix is ten characters long: "[100][-1][-300]" leaves "-300]", then "-300", which
        // is -30.0 dB. Passing the command count taken earlier leaves out what was sent before.
        for (const QString& c : processor.commands().mid(from))
            if (c.startsWith("[100][-1][")) writes.push_back(c.mid(10).chopped(1).toDouble() / 10.0);
        return writes;
    }
    int openLocks() const { return MasterPanelLock::instance().openSteps() - lockBefore; }
};

}  // namespace

TEST_F(WorkingVolumeStep, RefusesWithoutProcessorVolumeRulerOrGivenBackSettings) {
    {
        auto step = make(-30.0, 1.5, false);
        run(step->open());
        EXPECT_EQ(step->phase(), WorkingVolumePhase::refused);
        EXPECT_EQ(step->problem(), WorkingVolumeProblem::noProcessor);
        // A refused opening must not keep the master panel locked.
        EXPECT_EQ(openLocks(), 0);
        EXPECT_FALSE(step->masterActivity());
    }
    {
        auto step = make();  // the controller is not connected yet
        run(step->open());
        EXPECT_EQ(step->problem(), WorkingVolumeProblem::noProcessor);
        EXPECT_EQ(openLocks(), 0);
    }
    connectController();
    // The three rows need a connected controller, since a missing processor is reported ahead of
    // them. Each row breaks one condition and leaves the others met.
    const struct {
        std::optional<double> volume, ruler;
        bool returned;
        WorkingVolumeProblem problem;
    } cases[] = {
        {std::nullopt, 1.5, true, WorkingVolumeProblem::noAlignmentVolume},
        {-30.0, std::nullopt, true, WorkingVolumeProblem::noRuler},
        {-30.0, 1.5, false, WorkingVolumeProblem::notConfirmed},
    };
    const qsizetype commands = processor.commands().size();
    for (const auto& c : cases) {
        // Set before the opening, because the step asks during it.
        returned = c.returned;
        auto step = make(c.volume, c.ruler);
        run(step->open());
        EXPECT_EQ(step->phase(), WorkingVolumePhase::refused);
        EXPECT_EQ(step->problem(), c.problem);
        // Nothing was changed, so there is nothing to give back and the close succeeds.
        EXPECT_TRUE(closeStep(*step));
        EXPECT_EQ(openLocks(), 0);
    }
    // Refusing must not touch the processor: the master stays at -20 dB and no write is sent.
    EXPECT_TRUE(masterWrites(commands).empty());
    EXPECT_EQ(master(), -20.0);
}

TEST_F(WorkingVolumeStep, PlaysAtTheAlignmentVolumeFollowsTheSliderAndGivesTheMasterBackOnClose) {
    connectController();
    auto step = make();
    run(step->open());
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    EXPECT_FALSE(step->problem());
    EXPECT_EQ(openLocks(), 1);
    // The value to give back later is the one read before the move to -30 dB.
    EXPECT_EQ(step->masterBeforeDb(), -20.0);
    EXPECT_EQ(step->currentMasterDb(), -30.0);
    EXPECT_EQ(master(), -30.0);
    EXPECT_EQ(step->status(), WorkingVolumeStatus::listening);
    ASSERT_TRUE(step->masterActivity());
    EXPECT_FALSE(step->masterActivity()->held);

    // The music plays after the floor; 20 skipped and 20 judged readings give the first verdict.
    clock.advance(Millis(9000));
    EXPECT_EQ(loop.state->plays, 1);
    EXPECT_EQ(step->status(), WorkingVolumeStatus::tracking);

    // Below the alignment volume writes the alignment volume, above 0 dB writes 0 dB.
    const qsizetype from = processor.commands().size();
    // -40 is raised to -30, and the write is sent even though the master is already there, as the
    // list of writes below shows.
    run(step->setVolume(-40.0));
    EXPECT_EQ(step->currentMasterDb(), -30.0);
    EXPECT_EQ(step->status(), WorkingVolumeStatus::listening);  // started over at the new master
    run(step->setVolume(3.0));
    EXPECT_EQ(step->currentMasterDb(), 0.0);
    // The master has steps of 0.1 dB: -24.96 is -249.6 tenths and goes out as -250.
    run(step->setVolume(-24.96));
    EXPECT_EQ(step->currentMasterDb(), -25.0);
    EXPECT_EQ(masterWrites(from), (std::vector<double>{-30.0, 0.0, -25.0}));

    EXPECT_TRUE(closeStep(*step));
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_EQ(master(), -20.0);
    // After a confirmed give-back the remembered master is dropped.
    EXPECT_FALSE(step->masterBeforeDb());
    EXPECT_EQ(openLocks(), 0);
    EXPECT_FALSE(loop.state->playing);
    EXPECT_FALSE(loop.state->recording());
    // Closed for good: no second opening.
    run(step->open());
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
}

TEST_F(WorkingVolumeStep, SliderMovesDuringASlowWriteCoalesceIntoOneNextWrite) {
    connectController();
    auto step = make();
    run(step->open());
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    // With replies taking 400 ms, all five moves, 10 ms apart, arrive while the first write is
    // still under way.
    processor.setReplyLatency(Millis(400));
    const qsizetype from = processor.commands().size();
    std::vector<std::shared_ptr<TaskResult>> moves;
    for (double db : {-28.0, -27.0, -26.0, -25.0, -24.0}) {
        moves.push_back(track(step->setVolume(db)));
        clock.advance(Millis(10));
        // The value being written stays at -28 while later moves replace one another in waiting.
        EXPECT_EQ(step->volumeBeingWrittenDb(), -28.0);
    }
    clock.advance(Millis(10000));
    // Moves whose value was passed over finish too, so no caller is left waiting.
    for (const auto& m : moves) EXPECT_TRUE(m->done);
    // -27, -26 and -25 are replaced before their turn; once -28 is confirmed, the latest value
    // goes out.
    EXPECT_EQ(masterWrites(from), (std::vector<double>{-28.0, -24.0}));
    EXPECT_EQ(step->currentMasterDb(), -24.0);
    EXPECT_FALSE(step->volumeBeingWrittenDb());
    EXPECT_EQ(master(), -24.0);
    EXPECT_TRUE(closeStep(*step));
}

TEST_F(WorkingVolumeStep, KeepLeavesTheChosenVolumeAndStopLandsAtTheAlignmentVolume) {
    connectController();
    {
        auto step = make();
        run(step->open());
        run(step->setVolume(-12.0));
        // Keeping drops the remembered master, and this is why the close below leaves -12 dB in
        // place.
        run(step->keep());
        EXPECT_EQ(step->phase(), WorkingVolumePhase::kept);
        EXPECT_FALSE(step->masterBeforeDb());
        EXPECT_FALSE(loop.state->playing);
        EXPECT_TRUE(closeStep(*step));
        EXPECT_EQ(master(), -12.0);
        EXPECT_EQ(openLocks(), 0);
    }
    // The first half left the master at -12 dB, so it is put back to -20.0 for a fresh step to
    // read.
    processor.changeState([](SimulatedProcessorState& s) { s.masterTenths = -200; });
    auto step = make();
    run(step->open());
    run(step->setVolume(-10.0));
    run(step->stop());
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_TRUE(step->landedAtStart());
    EXPECT_FALSE(step->isReturning());
    // Stopping goes to the alignment volume, not to the -20 dB from before; that is left to the
    // close.
    EXPECT_EQ(master(), -30.0);
    EXPECT_FALSE(loop.state->recording());

    // Play again: the master before stays the one read first.
    run(step->open());
    EXPECT_EQ(step->phase(), WorkingVolumePhase::playing);
    // The processor now reports -30 dB. Taking that as the master before would make the close
    // leave the wrong volume.
    EXPECT_EQ(step->masterBeforeDb(), -20.0);
    EXPECT_TRUE(closeStep(*step));
    EXPECT_EQ(master(), -20.0);
}

// The stop comes while the master is being read: the opening writes nothing after the read.
TEST_F(WorkingVolumeStep, AStopBeforeTheMasterWasReadWritesNothingBack) {
    connectController();
    // The delay keeps the opening suspended in its first read, long enough for the stop to
    // overtake it.
    processor.setReplyLatency(Millis(300));
    auto step = make();
    const qsizetype from = processor.commands().size();
    auto opening = track(step->open());
    EXPECT_EQ(step->phase(), WorkingVolumePhase::opening);
    run(step->stop());
    // The stop does not abandon the opening: its task has ended by now as well.
    EXPECT_TRUE(opening->done);
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    // No landing took place, so none is claimed, and there is no remembered master for the close
    // to write.
    EXPECT_FALSE(step->landedAtStart());
    EXPECT_FALSE(step->masterBeforeDb());
    EXPECT_TRUE(masterWrites(from).empty());
    EXPECT_FALSE(loop.state->recording());
    EXPECT_TRUE(closeStep(*step));
    EXPECT_TRUE(masterWrites(from).empty());
    EXPECT_EQ(master(), -20.0);
}

TEST_F(WorkingVolumeStep, AnUnconfirmedSliderWriteStopsAndLandsAtTheAlignmentVolume) {
    connectController();
    auto step = make();
    run(step->open());
    // The rule blocks the write of -15.0 dB alone. The landing at -30 and the give-back at -20
    // still get through, so the failure is limited to the slider.
    processor.setLandingRule([](const QString& c) { return c != "[100][-1][-150]"; });
    // The longer budget covers both the wait for a confirmation that does not come and the landing
    // that follows.
    run(step->setVolume(-15.0), Millis(15000));
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::notConfirmed);
    EXPECT_TRUE(step->landedAtStart());
    EXPECT_EQ(master(), -30.0);
    EXPECT_FALSE(loop.state->recording());
    EXPECT_TRUE(closeStep(*step));
    EXPECT_EQ(master(), -20.0);
}

TEST_F(WorkingVolumeStep, ARefusedGiveBackIsReportedUntilALaterLandingConfirms) {
    connectController();
    auto step = make();
    run(step->open());
    run(step->setVolume(-25.0));
    // From here no write takes effect, so even the landing at the alignment volume cannot be
    // confirmed.
    processor.setWritesLand(false);
    run(step->stop(), Millis(15000));
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::returnNotConfirmed);
    EXPECT_FALSE(step->landedAtStart());

    // The problem outlives the next opening and clears at the next confirmed landing.
    processor.setWritesLand(true);
    run(step->open());
    EXPECT_EQ(step->phase(), WorkingVolumePhase::playing);
    // Opening confirms its own write, but that does not settle the give-back that failed earlier,
    // so the problem stays visible while playing.
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::returnNotConfirmed);
    run(step->stop());
    EXPECT_FALSE(step->problem());
    EXPECT_TRUE(step->landedAtStart());

    processor.setWritesLand(false);
    EXPECT_FALSE(closeStep(*step));
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::returnNotConfirmed);
    EXPECT_EQ(openLocks(), 0);  // released also when the give-back fails
    EXPECT_EQ(master(), -30.0);
    // Unlike after a successful close, the master before is kept, so the value that could not be
    // restored is still known.
    EXPECT_EQ(step->masterBeforeDb(), -20.0);
}

TEST_F(WorkingVolumeStep, MusicThatDoesNotStopIsAnAudioFailureAndTheMasterStillGoesBack) {
    connectController();
    auto step = make();
    run(step->open());
    // An open completion holds the stopping of the music until the test completes it.
    io->holdStops = SharedCompletion<void>();
    auto stopping = track(step->stop());
    clock.advance(Millis(7900));
    EXPECT_FALSE(stopping->done);
    // The master is already down while the stop still waits, so the landing does not depend on the
    // music having ended.
    EXPECT_EQ(master(), -30.0);
    clock.advance(Millis(3000));
    // Between 7.9 s and 10.9 s the step gives up on the music and finishes with the failure
    // recorded, although the gate is still closed.
    ASSERT_TRUE(stopping->done);
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::audioFailed);
    EXPECT_EQ(step->audioFailureDetail(), "music did not stop");
    EXPECT_TRUE(step->landedAtStart());
    EXPECT_EQ(master(), -30.0);
    // The gate is opened before the close, so the held stop can end first and the close meets no
    // waiting music.
    io->holdStops->complete();
    clock.advance(Millis(100));
    // The audio failure survives the phase change of the close.
    EXPECT_TRUE(closeStep(*step));
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::audioFailed);
    EXPECT_EQ(master(), -20.0);
}

TEST_F(WorkingVolumeStep, MeterFailuresRefuseTheOpeningOrStopThePlaying) {
    connectController();
    {
        // The music asset cannot be loaded: refused, master back.
        auto saved = loop.state->assets;
        loop.state->assets.clear();
        auto step = make();
        run(step->open());
        EXPECT_EQ(step->phase(), WorkingVolumePhase::refused);
        EXPECT_EQ(step->problem(), WorkingVolumeProblem::audioFailed);
        EXPECT_TRUE(step->audioFailureDetail() && step->audioFailureDetail()->contains("music not loaded"));
        // A failure during the opening restores the -20 dB from before at once, unlike a failure
        // while playing, which lands at -30.
        EXPECT_EQ(master(), -20.0);
        EXPECT_TRUE(closeStep(*step));
        loop.state->assets = saved;
    }
    // The microphone goes silent while playing.
    auto step = make();
    run(step->open());
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing);
    // The limits are indexed by recording, so after the resize the last entry belongs to the
    // running one. Capping it at what was already delivered cuts off further samples.
    loop.state->deliverAtMost.resize(loop.state->recordings.size());
    loop.state->deliverAtMost.back() = loop.state->delivered;
    clock.advance(Millis(5000));
    EXPECT_EQ(step->phase(), WorkingVolumePhase::stopped);
    EXPECT_EQ(step->problem(), WorkingVolumeProblem::audioFailed);
    EXPECT_EQ(step->audioFailureDetail(), "no microphone samples");
    EXPECT_EQ(master(), -30.0);
    // The count is taken after the failure was announced, so a change signalled during the dispose
    // would show.
    const int seen = notifications;
    run(step->dispose(), Millis(15000));
    EXPECT_EQ(notifications, seen);  // nothing after dispose
    // Disposing gives the master back and releases the lock just as a close does, but silently.
    EXPECT_EQ(master(), -20.0);
    EXPECT_EQ(openLocks(), 0);
}
