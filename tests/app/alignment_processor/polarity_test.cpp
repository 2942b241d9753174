/*
 * Checks how the processor side remembers channels it flipped for a probe and an alignment base
 * still to be cleared, and when it pays these debts. A flip fills a record tied to the session
 * current at that moment, and a confirmed write-back empties it, so record and session id together
 * decide who owes what. In the commands, [6][channel][value] sets the polarity and
 * [7][channel][value] the delay. The tests produce lost writes through a landing rule and an
 * absent processor through the session's tie value.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

class Polarity : public ProcessorSideFixture {
protected:
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        session.open("s-b");
        session.state = session.state.copyWith(
            {.vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}}});
    }

    void connectNeutral() {
        SimulatedProcessorState state = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
        state.masterTenths = -200;
        connectTo(state);
    }

    // Inverts the channels through the automation, into a new record of the current session.
    void flip(std::vector<int> channels) {
        // The automation notes each flipped channel in the side's probe record, which is what the
        // later write-back works from.
        const AutomationResult result = finish(slotOf(automation->flipPolarity(channels, side->startProbeRecord())));
        // A failed ASSERT in this void helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(result.confirmed, static_cast<int>(channels.size()));
    }

    std::set<int> recorded() const {
        std::set<int> channels;
        for (const auto& entry : side->probePolarityRecord()) channels.insert(entry.first);
        return channels;
    }
};

TEST_F(Polarity, AFlippedStartThatFailsGetsItsPolarityBack) {
    connectNeutral();
    session.state = session.state.copyWith({.engineKind = AlignmentEngineKind::sweep, .measurementPurpose = QString("set_b")});
    flip({2});
    ASSERT_TRUE(processor.state().channels[2].inverted);
    EXPECT_EQ(side->probePolaritySessionId(), "s-b");

    finish(slotOf(side->giveBackTheInversionOfThisStart()));
    EXPECT_EQ(recorded(), std::set<int>{2}) << "the reference take leaves the record";

    // Moving to the second way makes the current take the flipped one, the take whose inversion is
    // given back.
    session.state = session.state.copyWith({.viaIndex = 1});
    ASSERT_EQ(session.state.currentProbeTake(), ProbeTake::flipped);
    // The debt is kept rather than dropped, so it can be paid once the tie is back, as the next
    // call does.
    session.tieValue = ProcessorTie::lost;
    finish(slotOf(side->giveBackTheInversionOfThisStart()));
    EXPECT_EQ(recorded(), std::set<int>{2}) << "held while the processor is away";

    session.tieValue = ProcessorTie::connected;
    finish(slotOf(side->giveBackTheInversionOfThisStart()));
    EXPECT_TRUE(side->probePolarityRecord().empty());
    EXPECT_FALSE(processor.state().channels[2].inverted);
    EXPECT_FALSE(side->notes().automationBusyText());
}

TEST_F(Polarity, AWriteBackThatConfirmsOnlyPartKeepsTheWholeRecord) {
    connectNeutral();
    flip({0, 1});
    // Channel 1 cannot be written while channel 0 can. The record still keeps both, so the next
    // call starts from the full set.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[6][1]"); });
    const std::optional<QString> answer = finish(slotOf(side->giveProbePolarityBackIfOwed(automation)));
    EXPECT_EQ(answer, "Could not restore the polarity on the processor — nothing was measured. Check the connection "
                      "to the device and tap Measure again.");
    EXPECT_EQ(recorded(), (std::set<int>{0, 1}));
    EXPECT_EQ(side->notes().problemOf("put the polarity back"), "put the polarity back: 1 of 2 did not confirm");

    processor.setLandingRule({});
    // No text is the answer both after a confirmed write-back and when there was nothing to write.
    EXPECT_EQ(finish(slotOf(side->giveProbePolarityBackIfOwed(automation))), std::nullopt);
    EXPECT_TRUE(side->probePolarityRecord().empty());
    EXPECT_FALSE(side->notes().problemOf("put the polarity back"));
    EXPECT_EQ(finish(slotOf(side->giveProbePolarityBackIfOwed(automation))), std::nullopt) << "nothing owed";
}

TEST_F(Polarity, AnotherSessionsDebtOnThisSessionsChannelsIsVoidAfterItsCleanZeroing) {
    connectNeutral();
    // The record takes the id of the session current when it is started, so the id is set first
    // and changed back after.
    session.id = "s-a";
    auto record = side->startProbeRecord();
    record->emplace(1, false);
    record->emplace(5, false);
    session.id = "s-b";
    EXPECT_TRUE(side->isPolarityDebtOfAnotherSession());
    EXPECT_FALSE(side->owesPinkNoisePolarity()) << "another session's debt";

    // Voiding needs a clean zeroing by the current session, because before it nothing shows that
    // channel 1 is back to normal.
    side->voidPolarityDebtOfAnotherSession();
    EXPECT_EQ(recorded(), (std::set<int>{1, 5})) << "before the zeroing";
    side->oweZeroing();
    ASSERT_EQ(finish(slotOf(side->zeroAgainIfOwed(automation))), std::nullopt);
    session.state = session.state.copyWith({.engineKind = AlignmentEngineKind::sweep});
    side->voidPolarityDebtOfAnotherSession();
    EXPECT_EQ(recorded(), (std::set<int>{1, 5})) << "not with the sweep engine";
    session.state = session.state.copyWith({.engineKind = AlignmentEngineKind::interface});
    // Channel 1 is declared in this session and was zeroed, so its entry goes; channel 5 is in
    // none of its ways, so that debt stays for s-a.
    side->voidPolarityDebtOfAnotherSession();
    EXPECT_EQ(recorded(), std::set<int>{5});

    session.id = "s-a";
    EXPECT_TRUE(side->owesPinkNoisePolarity());
    session.id.reset();
    EXPECT_FALSE(side->isPolarityDebtOfAnotherSession()) << "no current session";
}

TEST_F(Polarity, ClearingTheAlignmentBase) {
    connectNeutral();
    EXPECT_EQ(finish(slotOf(side->clearAlignmentBaseIfOwed(automation, nullptr))), std::nullopt);
    side->setAlignmentBase(AlignmentBase::owed);
    auto from = processor.commands().size();
    EXPECT_EQ(finish(slotOf(side->clearAlignmentBaseIfOwed(automation, nullptr))), std::nullopt);
    // Delay then polarity for the declared channels 0, 1 and 2. The state was neutral already, so
    // a value is not skipped for being right.
    EXPECT_EQ(writesSince(from), QStringList({"[7][0][0]", "[6][0][0]", "[7][1][0]", "[6][1][0]", "[7][2][0]", "[6][2][0]"}))
        << "written whether or not they are there";
    EXPECT_EQ(side->alignmentBase(), AlignmentBase::confirmed);

    side->setAlignmentBase(AlignmentBase::owed);
    // The delay must differ from 0 beforehand: with 0 already there, the lost write would still be
    // confirmed on reading back.
    processor.changeState([](SimulatedProcessorState& state) { state.channels[1].delaySamples = 48; });
    processor.setLandingRule([](const QString& command) { return command != "[7][1][0]"; });
    // One of six writes, two for each of three channels, is lost, and that is enough to keep the
    // whole base owed.
    EXPECT_EQ(finish(slotOf(side->clearAlignmentBaseIfOwed(automation, nullptr))),
              "Clear delay and polarity: 1 of 6 did not confirm");
    EXPECT_EQ(side->alignmentBase(), AlignmentBase::owed);
    processor.setLandingRule({});

    side->setAlignmentBase(AlignmentBase::owed);
    // Cancelled before the call, so the clearing ends by throwing; the base stays owed and the
    // busy text must still be released.
    auto cancelled = std::make_shared<MutableSignal>();
    cancelled->cancel();
    auto clearing = slotOf(side->clearAlignmentBaseIfOwed(automation, cancelled));
    clock.advance(Millis(30000));
    ASSERT_TRUE(clearing.isDone());
    EXPECT_THROW(clearing.result(), CaptureCancelled);
    EXPECT_EQ(side->alignmentBase(), AlignmentBase::owed);
    EXPECT_FALSE(side->notes().automationBusyText());
}

TEST_F(Polarity, TheBaseIsClearedByHandOnlyWithoutAnAutomation) {
    side->setAlignmentBase(AlignmentBase::owed);
    session.tieValue = ProcessorTie::none;
    EXPECT_TRUE(side->asksToClearAlignmentByHand()) << "no processor connected";
    session.tieValue = ProcessorTie::lost;
    EXPECT_FALSE(side->asksToClearAlignmentByHand()) << "the debt waits for the reconnect";
    session.tieValue = ProcessorTie::connected;
    connectNeutral();
    EXPECT_FALSE(side->asksToClearAlignmentByHand());
}

TEST_F(Polarity, AProbeAfterTheWaysNeedsEverythingInPlace) {
    connectNeutral();
    AlignmentSessionView view = *session.state.session;
    view.acceptsSetBPolarityProbe = true;
    // The rows below change one condition at a time from this state, so a wrong answer points to
    // the condition named.
    const AiAlignmentFlowState ready = session.state.copyWith({.session = view});
    struct Case {
        const char* name;
        AiAlignmentFlowState state;
        const char* purpose;
        bool can;
    };
    AlignmentSessionView refusing = view;
    refusing.acceptsSetBPolarityProbe = false;
    const std::vector<Case> cases{
        {"everything in place", ready, "set_b", true},
        {"another purpose", ready, "set_a", false},
        {"sweep engine", ready.copyWith({.engineKind = AlignmentEngineKind::sweep}), "set_b", false},
        {"demo", ready.copyWith({.isDemo = true}), "set_b", false},
        {"not accepted", ready.copyWith({.session = refusing}), "set_b", false},
        {"a way without channels",
         ready.copyWith({.vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {0}}, {"tweeter", "tweeter", {}, {}}}}),
         "set_b", false},
    };
    for (const Case& c : cases) {
        session.state = c.state;
        EXPECT_EQ(side->canProbePolarityAfterVias(c.purpose), c.can) << c.name;
    }
}

TEST_F(Polarity, NextSendsTheRoundOnlyOnceThePolarityIsBack) {
    const QString notSent = "Could not restore the polarity on the processor — the measurement was not sent. Check "
                            "the connection to the device and tap Next again.";
    struct Case {
        const char* name;
        bool flipped;
        bool writeBackLands;
        ProcessorTie tie;
        bool roundWaits;
        bool sessionChangesMeanwhile;
        bool sent;
        std::optional<QString> error;
        bool tweeterInvertedAfter;
    };
    // With no completed round, or with another session current by then, the polarity is still
    // given back, but nothing is sent and no error is shown. A lost tie keeps the flip and also
    // stays silent; of these rows, only the failed write-back shows the text.
    const std::vector<Case> cases{
        {"nothing owed", false, true, ProcessorTie::connected, true, false, true, std::nullopt, false},
        {"owed and given back", true, true, ProcessorTie::connected, true, false, true, std::nullopt, false},
        {"a polarity that will not go back", true, false, ProcessorTie::connected, true, false, false, notSent, true},
        {"the processor is away", true, true, ProcessorTie::lost, true, false, false, std::nullopt, true},
        {"no completed round waits", true, true, ProcessorTie::connected, false, false, false, std::nullopt, false},
        {"another session by then", true, true, ProcessorTie::connected, true, true, false, std::nullopt, false},
    };
    connectNeutral();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.id = "s-b";
        session.state = session.state.copyWith({.clearError = true});
        session.submissions.clear();
        session.tieValue = c.tie;
        session.roundWaits = c.roundWaits;
        processor.setLandingRule({});
        if (c.flipped) {
            // The flip goes straight through the automation, so it confirms even in the row whose
            // tie is lost.
            const AutomationResult flipped = finish(slotOf(automation->flipPolarity({2}, side->startProbeRecord())));
            ASSERT_EQ(flipped.confirmed, 1);
        }
        // Installed after the flip, since the rule also matches the command that makes it.
        if (!c.writeBackLands) processor.setLandingRule([](const QString& command) { return !command.startsWith("[6][2]"); });

        AsyncSlot<Nothing> next = slotOf(side->giveProbePolarityBackAndSend());
        // The call has already started under s-b. The session must be compared again after the
        // write-back, or the round would go out while s-c is current.
        if (c.sessionChangesMeanwhile) session.id = "s-c";
        finish(next);

        EXPECT_EQ(session.submissions, c.sent ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(session.state.errorMessage, c.error);
        EXPECT_EQ(processor.state().channels[2].inverted, c.tweeterInvertedAfter);
        // The record is empty exactly when the tweeter is normal, so no row may lose the debt
        // while the inversion remains.
        EXPECT_EQ(side->probePolarityRecord().empty(), !c.tweeterInvertedAfter);

        // Leaves the processor normal for the next case.
        processor.setLandingRule({});
        // The tie must be connected and the rule removed before the restore, or the flip would
        // carry over into the next row.
        session.tieValue = ProcessorTie::connected;
        finish(slotOf(side->restoreProbePolarity()));
        ASSERT_FALSE(processor.state().channels[2].inverted);
    }
}

}  // namespace
}  // namespace quorvalen::testing
