/*
 * Checks how the level is set again after a first setup: a redo that is owed when the next
 * measurement begins, and a raise for a way too weak to measure. Both return to the level setup
 * step, listen to the sweep meter, and go back by themselves to measuring or to the refusal
 * without a confirm. A redo replaces the found and alignment masters, while a raise moves the
 * alignment master alone. The tests wait in redoListening before they play a reading and in
 * backAtMeasuring for the end.
 */
#include <gtest/gtest.h>

#include "app/alignment_session/measurement_fixture.h"

namespace quorvalen {
namespace {

using namespace testing;

// Redos after a confirmed first level setup of one way that found the master at -53 dB and measures at
// -50 dB (the isolated-ways raise of 3 dB).
class LevelRedoTest : public MeasurementFixture {
protected:
    void SetUp() override {
        MeasurementFixture::SetUp();
        openAtLevelSetup(AlignmentEngineKind::sweep, ways(1));
        sweepMeter->play(-20.0);
        ASSERT_TRUE(driveUntil([&] { return alignment->state().levelAutoStatus == AutoLevelStatus::ready; }));
        ASSERT_TRUE(drive(slotOf(alignment->confirmLevelSetup())));
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring);
        ASSERT_EQ(alignment->firstMasterFoundDb(), -53.0);
        ASSERT_EQ(alignment->processorSide().alignmentMasterDb(), -50.0);
    }
    // Both conditions matter: the meter has to run, and the controller has to hold the master from
    // which the next step is counted.
    bool redoListening() {
        return driveUntil([&] { return sweepMeter->running && alignment->state().levelMasterDb.has_value(); });
    }
    bool backAtMeasuring() {
        return driveUntil([&] { return alignment->state().step == AiAlignmentStep::measuring; });
    }
};

// The redo starts at -53.0, not at the alignment master of -50.0, and a quiet reading steps it to
// -51.5. The -20 dBFS reading then fits the window and ends the redo there.
TEST_F(LevelRedoTest, APlainRedoStartsAtTheFirstFoundMasterAndKeepsTheLevelItReaches) {
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(redoListening());
    EXPECT_TRUE(alignment->state().isRedoingLevel);
    EXPECT_DOUBLE_EQ(masterDb(), -53.0) << "the redo starts where the first level setup found the master";

    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -51.5; }));
    sweepMeter->play(-40.0);  // measured before the step: shown, not judged
    sweepMeter->play(-20.0);
    ASSERT_TRUE(backAtMeasuring());
    EXPECT_FALSE(alignment->owesLevelRedo());
    // The level reached becomes the new found master, and the raise is added to it again: -51.5
    // plus 3 is -48.5.
    EXPECT_EQ(alignment->masterFoundDb(), -51.5);
    EXPECT_EQ(alignment->processorSide().alignmentMasterDb(), -48.5) << "with the isolated-ways raise of 3 dB";
    EXPECT_EQ(alignment->state().measurementPurpose, "set_b");
}

// After a redo three masters differ: -53.0 found first, -51.5 found by the redo and -48.5 used for
// alignment. The working volume has to start from the first of them.
TEST_F(LevelRedoTest, TheWorkingVolumeStartsWhereTheFirstLevelSetupFoundTheMaster) {
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(redoListening());
    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -51.5; }));
    sweepMeter->play(-40.0);  // measured before the step: shown, not judged
    sweepMeter->play(-20.0);
    ASSERT_TRUE(backAtMeasuring());
    ASSERT_EQ(alignment->processorSide().alignmentMasterDb(), -48.5);
    EXPECT_EQ(alignment->workingVolumeStartDb(), std::nullopt) << "not before the session ends";

    const QString id = alignment->state().session->sessionId;
    // The completed view is what makes the working volume available; until then it has no value.
    alignment->deriveStep(AlignmentSessionView::fromJson(AlignmentServiceScript::view(id, "concluida", 4)));
    ASSERT_EQ(alignment->state().step, AiAlignmentStep::completed);
    EXPECT_EQ(alignment->workingVolumeStartDb(), -53.0) << "not the last alignment volume";
}

// In the first level setup -12.0 is the top and a quiet reading leaves the master there. A redo
// may go on towards 0 dB, so the same reading steps it to -10.5.
TEST_F(LevelRedoTest, TheRedoTopIsZeroDecibels) {
    alignment->oweLevelRedoFor(1);
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(redoListening());
    alignment->processorSide().setLevelMasterDb(-12.0);
    sweepMeter->play(-45.0);
    EXPECT_TRUE(driveUntil([&] { return masterDb() == -10.5; })) << masterDb();
}

TEST_F(LevelRedoTest, ARedoWithoutReadingsGivesUpAfterFiveSeconds) {
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(redoListening());
    sweepMeter->play(-40.0);
    ASSERT_TRUE(driveUntil([&] { return masterDb() == -51.5; }));
    // The last reading came just before this, so 4.9 s keeps the redo waiting and the next 0.2 s,
    // 5.1 s in total, ends it.
    clock.advance(Millis(4900));
    settle();
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup) << "each reading re-arms the 5 s";
    clock.advance(Millis(200));
    ASSERT_TRUE(backAtMeasuring());
    EXPECT_FALSE(sweepMeter->running);
    EXPECT_FALSE(alignment->owesLevelRedo());
    EXPECT_TRUE(alignment->automationNote().contains("the measurement goes on at the volume of before"))
        << alignment->automationNote().toStdString();
    // The step to -51.5 is undone: a redo that gives up goes back to the -50.0 of the confirmed
    // setup, and the debt is cleared all the same.
    EXPECT_TRUE(driveUntil([&] { return masterDb() == -50.0; })) << "back at the alignment volume";
}

TEST_F(LevelRedoTest, ARedoInterruptedByADropStartsAgainAfterContinue) {
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    ASSERT_TRUE(redoListening());
    alignment->setAutomation(nullptr);
    ASSERT_TRUE(driveUntil([&] { return !sweepMeter->running; }));
    // 6 s is longer than the 5 s a listening redo waits for a reading, so staying in the level
    // setup shows that the wait is off during the drop.
    clock.advance(Millis(6000));
    settle();
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup) << "a halted redo does not give up";
    alignment->setAutomation(automation);
    // Counted before the resume, so that the check below requires a new start of the meter.
    const int starts = sweepMeter->starts;
    ASSERT_TRUE(drive(alignment->resumeAfterReconnect()));
    ASSERT_TRUE(driveUntil([&] { return sweepMeter->starts > starts && sweepMeter->running; }));
    EXPECT_TRUE(alignment->state().isRedoingLevel);
    sweepMeter->play(-20.0);
    ASSERT_TRUE(backAtMeasuring());
    EXPECT_FALSE(alignment->owesLevelRedo());
}

// A raise steps 1 dB at a time from the alignment master, -50.0 to -49.0, and may go no higher
// than -44.0. It keeps what it reached as the new alignment master.
TEST_F(LevelRedoTest, AWeakWayRaiseStepsOneDecibelUpToItsHeadroomAndKeepsIt) {
    alignment->beginWeakViaRaise("capture");
    EXPECT_EQ(alignment->weakViaRaiseCeiling(), -44.0) << "6 dB above the alignment master";
    ASSERT_TRUE(redoListening());
    EXPECT_TRUE(alignment->isRaisingForWeakVia());
    EXPECT_DOUBLE_EQ(masterDb(), -50.0) << "a raise starts at the alignment master";
    sweepMeter->play(-20.0);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().levelMasterDb == -49.0; }));
    EXPECT_DOUBLE_EQ(masterDb(), -49.0);
    sweepMeter->play(-20.0);
    // The -20 before this follows a write and is not judged. At -12.5 another 1 dB would read
    // -11.5, above the -12 top of the window, so the raise ends here.
    sweepMeter->play(-12.5);
    ASSERT_TRUE(backAtMeasuring());
    EXPECT_FALSE(alignment->weakViaRaisePending());
    EXPECT_EQ(alignment->processorSide().alignmentMasterDb(), -49.0);
    EXPECT_EQ(alignment->masterFoundDb(), -53.0) << "the found master stays, so the raise counts in the captures";
    EXPECT_FALSE(alignment->hasWeakViaRaiseLeft()) << "one raise per session";
}

// Clipping on the first reading leaves no room for a raise, so it ends without a step and the
// pending refusal is shown again.
TEST_F(LevelRedoTest, AClippedReadingAtTheAlignmentMasterStopsTheRaiseAtTheRefusal) {
    AlignmentSessionView view = *alignment->state().session;
    view.pendingInterrupt = PendingInterrupt::fromJson(
        {{"id", "i-3"}, {"kind", "refusal"}, {"purpose", "set_a"}, {"refusal", {{"cause", "weak_signal"}}}});
    alignment->emitChanges({.session = view});
    // The raise is named by the session id and the id of the refusal it answers.
    alignment->beginWeakViaRaise(view.sessionId + "/i-3");
    ASSERT_TRUE(redoListening());
    sweepMeter->play(-20.0, true);
    ASSERT_TRUE(driveUntil([&] { return alignment->state().step == AiAlignmentStep::refusal; }));
    EXPECT_FALSE(alignment->state().isRedoingLevel);
    EXPECT_FALSE(alignment->weakViaRaisePending());
    EXPECT_FALSE(sweepMeter->running);
}

TEST_F(LevelRedoTest, AWeakSignalRefusalOfAKeptGainsSessionIsAnsweredByOneRaise) {
    const QString id = alignment->state().session->sessionId;
    const auto weakRefusal = [&](const char* interruptId) {
        nlohmann::json view = AlignmentServiceScript::view(
            id, "recusada", 1,
            AlignmentServiceScript::interrupt(interruptId, "refusal", 1,
                                              {{"purpose", "set_a"}, {"refusal", {{"cause", "weak_signal"}}}}));
        // A session that does not adjust the output gains counts as keeping them, and in such a
        // session a weak signal refusal starts a raise by itself.
        view["adjustOutputGains"] = false;
        return AlignmentSessionView::fromJson(view);
    };
    alignment->deriveStep(weakRefusal("i-1"));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup);
    EXPECT_TRUE(alignment->isRaisingForWeakVia());
    ASSERT_TRUE(redoListening());
    const int starts = sweepMeter->starts;
    // The same view can be derived again while the raise runs. Its interrupt id is unchanged, so
    // neither the raise nor the meter starts over.
    alignment->deriveStep(weakRefusal("i-1"));
    EXPECT_TRUE(alignment->isRaisingForWeakVia()) << "the same refusal keeps the raise running";
    EXPECT_EQ(sweepMeter->starts, starts);

    sweepMeter->play(-12.5);
    ASSERT_TRUE(backAtMeasuring());
    // A new interrupt id is a new refusal, but the session's one raise is spent, so the step goes
    // to the refusal and not to another raise.
    alignment->deriveStep(weakRefusal("i-2"));
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::refusal) << "a second weak refusal is shown";
    EXPECT_TRUE(alignment->isWeakViaAtCeiling());
}

}  // namespace
}  // namespace quorvalen
