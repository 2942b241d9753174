/*
 * Checks how the processor side moves the master volume for an alignment and gives the client's
 * level back, against a simulated processor and a clock the tests advance. A test connects a state
 * or stays disconnected, records the client's level, then runs a coroutine through slotOf and
 * finish. The outcome is read from the master commands sent since a stored index, written
 * [100][-1][tenths of a dB], and from the notes on the side. Session writes need a recorded client
 * level and a session turn that is still current.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

using MasterLevel = ProcessorSideFixture;

TEST_F(MasterLevel, WritesGoOnTheGridOnlyWhileTheSessionOwnsTheMaster) {
    connectTo(atMaster(-200));
    // Taken after connecting, so commands sent during the connection are not counted.
    auto from = processor.commands().size();
    EXPECT_FALSE(finish(slotOf(side->writeMasterWhileHeld(automation, 0, -30.0)))) << "no client master recorded";
    EXPECT_TRUE(masterWritesSince(from).isEmpty());

    side->recordClientMasterDb(-20.0);
    // Had the second value replaced the first, giving the master back would end at -53.0 instead
    // of the client's -20.0.
    side->recordClientMasterDb(-53.0);
    EXPECT_EQ(side->clientMasterDb(), -20.0) << "recorded once";
    // Each level is sent in whole tenths of a dB: -60.0 is raised to the floor of -53.0 and sent
    // as -530, -12.34 gives -123.4 and is sent as -123, 0.04 gives 0.4 and is sent as 0.
    const std::vector<std::pair<double, QString>> cases{
        {-60.0, "[100][-1][-530]"}, {-12.34, "[100][-1][-123]"}, {0.04, "[100][-1][0]"}};
    for (const auto& [db, command] : cases) {
        from = processor.commands().size();
        const auto set = finish(slotOf(side->setMasterConfirmed(automation, side->sessionWorkTurn(), db)));
        EXPECT_EQ(set, AlignmentAutomation::masterOnDeviceGrid(db)) << db;
        EXPECT_EQ(masterWritesSince(from), QStringList{command}) << db;
    }
    EXPECT_TRUE(side->masterAwayFromAlignment());
    EXPECT_TRUE(side->notes().processorProblems().isEmpty());

    // Ownership needs both the attached automation object and the current turn; sharing the same
    // controller is not enough.
    auto other = std::make_shared<AlignmentAutomation>(controller);
    EXPECT_FALSE(side->stillOwnsTheMasterOf(0, other)) << "not the attached automation";
    EXPECT_FALSE(side->stillOwnsTheMasterOf(1, automation)) << "another turn";
}

TEST_F(MasterLevel, AWriteOfAnEndedSessionWaitingForTheLockWritesAndNotesNothing) {
    connectTo(atMaster(-200));
    side->recordClientMasterDb(-20.0);
    // Occupies the master transaction for five seconds of test time, so the write below has to
    // queue.
    auto holder = slotOf(controller->masterTransaction<int>(
        [this](MasterSession&) -> QCoro::Task<int> {
            co_await clock.sleep(Millis(5000));
            co_return 0;
        },
        -10.0));
    clock.advance(Millis(10));
    const auto from = processor.commands().size();
    auto waiting = slotOf(side->setMasterConfirmed(automation, side->sessionWorkTurn(), -30.0));
    clock.advance(Millis(10));
    EXPECT_EQ(side->masterActivity()->waiting, 1);
    // The turn was current when the write was queued, so only a check made after the lock is
    // obtained can stop it.
    side->invalidateSessionWork();
    EXPECT_FALSE(finish(std::move(waiting)));
    EXPECT_TRUE(holder.isDone());
    EXPECT_TRUE(masterWritesSince(from).isEmpty());
    EXPECT_TRUE(side->notes().processorProblems().isEmpty());
    EXPECT_EQ(side->sessionWorkTurn(), 1);
}

TEST_F(MasterLevel, AnUnconfirmedWriteIsNotedAndGivesNoValue) {
    connectTo(atMaster(-200));
    side->recordClientMasterDb(-20.0);
    // A false answer keeps the command from taking effect, so the master write is sent but never
    // confirmed.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][-1]"); });
    EXPECT_FALSE(finish(slotOf(side->setMasterConfirmed(automation, 0, -30.0))));
    EXPECT_EQ(side->notes().problemOf("set the alignment volume"), "set the alignment volume: 1 of 1 did not confirm");
    EXPECT_TRUE(side->masterAwayFromAlignment());
}

TEST_F(MasterLevel, WithoutAProcessorTheWriteIsNotDone) {
    side->recordClientMasterDb(-20.0);
    const auto result = finish(slotOf(side->writeMasterWhileHeld(automation, 0, -30.0)));
    EXPECT_EQ(result, AutomationResult::nothingDone("processor not connected"));
    // The value comes back although no write was made, so the note, not the value, tells that the
    // processor was absent.
    EXPECT_EQ(finish(slotOf(side->setMasterConfirmed(automation, 0, -30.0))), -30.0)
        << "nothing attempted counts as every write confirmed";
    EXPECT_EQ(side->notes().problemOf("set the alignment volume"),
              "set the alignment volume: not done — processor not connected");
}

TEST_F(MasterLevel, PlacingTheMasterForACapture) {
    connectTo(atMaster(-200));
    side->recordClientMasterDb(-20.0);
    auto from = processor.commands().size();
    EXPECT_TRUE(finish(slotOf(side->tryPlaceMasterForCapture()))) << "not away";
    side->markMasterAwayFromAlignment();
    EXPECT_FALSE(finish(slotOf(side->tryPlaceMasterForCapture()))) << "away and the alignment volume unknown";
    EXPECT_TRUE(masterWritesSince(from).isEmpty());

    side->setAlignmentMasterDb(-31.25);
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][-1]"); });
    EXPECT_FALSE(finish(slotOf(side->tryPlaceMasterForCapture())));
    EXPECT_TRUE(side->masterAwayFromAlignment());
    EXPECT_TRUE(side->notes().problemOf("restore the processor volume"));
    EXPECT_FALSE(side->notes().automationBusyText()) << "the busy text goes in every exit";

    processor.setLandingRule({});
    from = processor.commands().size();
    EXPECT_TRUE(finish(slotOf(side->tryPlaceMasterForCapture())));
    // -31.25 dB is -312.5 tenths, and the half rounds away from zero to -313.
    EXPECT_EQ(masterWritesSince(from), QStringList{"[100][-1][-313]"});
    EXPECT_FALSE(side->masterAwayFromAlignment());
    EXPECT_FALSE(side->notes().problemOf("restore the processor volume")) << "the success clears the problem";
}

TEST_F(MasterLevel, TheBusyTextShowsWhileTheAlignmentVolumeReturns) {
    connectTo(atMaster(-200));
    side->recordClientMasterDb(-20.0);
    side->setAlignmentMasterDb(-30.0);
    side->markMasterAwayFromAlignment();
    // slotOf already runs the coroutine up to its first wait, so the busy text can be read before
    // finish.
    auto returning = slotOf(side->tryReturnMasterToAlignment());
    EXPECT_EQ(ProcessorActivity::instance().message(), "Returning the alignment volume…");
    EXPECT_TRUE(finish(std::move(returning)));
    EXPECT_FALSE(ProcessorActivity::instance().message());
}

TEST_F(MasterLevel, GivingTheClientsMasterBack) {
    struct Case {
        const char* name;
        int processorTenths;
        bool lands;
        QStringList writes;
        bool forgotten;
        std::optional<QString> problem;
    };
    // With the processor at -200 the recorded -20.0 is already there and nothing is sent; from
    // -530 one write is enough; a write that does not land is tried three times and the client's
    // level stays recorded.
    const Case cases[] = {
        {"still at the client's level", -200, true, {}, true, std::nullopt},
        {"moved by the session", -530, true, {"[100][-1][-200]"}, true, std::nullopt},
        {"the write does not land", -530, false, {"[100][-1][-200]", "[100][-1][-200]", "[100][-1][-200]"}, false,
         QString("restore the processor volume: 1 of 1 did not confirm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connectTo(atMaster(c.processorTenths));
        if (!c.lands) processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][-1]"); });
        auto restoring = std::make_shared<AlignmentProcessorSide>(session);
        restoring->attachAutomation(automation);
        // An earlier problem must vanish on success and be replaced on failure.
        restoring->notes().setProcessorProblem("restore the processor volume", "old");
        restoring->recordClientMasterDb(-20.0);
        restoring->setAlignmentMasterDb(-30.0);
        restoring->markMasterAwayFromAlignment();
        // Ends the turn first: giving the client's level back must still work once the session's
        // own writes are cut off.
        restoring->invalidateSessionWork();
        const auto from = processor.commands().size();
        finish(slotOf(restoring->restoreMasterLevel()));
        EXPECT_EQ(masterWritesSince(from), c.writes);
        EXPECT_EQ(!restoring->clientMasterDb().has_value(), c.forgotten);
        EXPECT_EQ(restoring->notes().problemOf("restore the processor volume"), c.problem);
        // Both go even when the write fails; what stays owed is the client's level.
        EXPECT_FALSE(restoring->alignmentMasterDb());
        EXPECT_FALSE(restoring->masterAwayFromAlignment());
        processor.setLandingRule({});
    }
}

TEST_F(MasterLevel, WithoutAProcessorTheClientsMasterStaysOwed) {
    side->recordClientMasterDb(-20.0);
    finish(slotOf(side->restoreMasterLevel()));
    EXPECT_EQ(side->clientMasterDb(), -20.0);
    EXPECT_TRUE(processor.commands().isEmpty());
}

TEST_F(MasterLevel, ReadingTheMasterStopsWithTheTurn) {
    connectTo(atMaster(-245));
    const int turn = side->sessionWorkTurn();
    const auto read = finish(slotOf(automation->masterTransaction<std::optional<double>>(
        [this, turn](MasterSession& master) { return side->readMasterConfirmed(master, turn); })));
    EXPECT_EQ(read, -24.5);
    // The lambda below still carries the earlier turn number, so the read gives no value and sends
    // no command.
    side->invalidateSessionWork();
    const auto from = processor.commands().size();
    const auto stale = finish(slotOf(automation->masterTransaction<std::optional<double>>(
        [this, turn](MasterSession& master) { return side->readMasterConfirmed(master, turn); })));
    EXPECT_FALSE(stale);
    EXPECT_EQ(processor.commands().size(), from);
}

// Work already holding the old operation sees the cancel, while later work gets a fresh one.
TEST_F(MasterLevel, InvalidatingTheWorkCancelsItsOperation) {
    const auto before = side->sessionWork();
    side->invalidateSessionWork();
    EXPECT_TRUE(before->signal().isCancelled());
    EXPECT_FALSE(side->sessionWork()->signal().isCancelled());
    EXPECT_NE(before, side->sessionWork());
}

}  // namespace
}  // namespace quorvalen::testing
