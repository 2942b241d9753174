/*
 * Exercises the zeroing that precedes the level setup, where the master is lowered, the channels
 * in use are recorded and whatever differs from zero is written. Each test tunes a simulated
 * processor, marks the zeroing as owed, runs it and compares the command log with the records, the
 * session state and the notes. The debt is cleared by a full success and stays after a failure, so
 * the same call can be repeated. The first record of a channel and of the client's master is kept
 * through later runs, because it holds the values found before anything was changed.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

class Zeroing : public ProcessorSideFixture {
protected:
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        openTwoWaySession();
    }

    // Channel 0 at -6 dB, channel 1 neutral, channel 2 with delay, inverted and a high-pass; master -20 dB.
    void connectToTunedSystem() {
        // Starts from playing channels and then resets each of them, so the differences set below
        // are the only ones a zeroing can find.
        SimulatedProcessorState state = atMaster(-200);
        for (SimulatedChannel& channel : state.channels) channel = SimulatedChannel{};
        state.channels[0].gainTenths = -60;
        state.channels[2].delaySamples = 48;
        state.channels[2].inverted = true;
        state.channels[2].hpfSlope = "24DBLKR";
        state.channels[2].hpfHz = 80;
        connectTo(state);
    }

    // Marks the debt and pays it in one go; the result is empty on success and otherwise the text
    // of the problem.
    std::optional<QString> zero() {
        side->oweZeroing();
        return finish(slotOf(side->zeroAgainIfOwed(automation)));
    }

    // Keeps the order of the records, so the comparisons also pin in which order channels were
    // recorded.
    std::vector<int> recordedChannels() const {
        std::vector<int> channels;
        for (const auto& record : side->zeroedChannelStates()) channels.push_back(record.first);
        return channels;
    }
};

TEST_F(Zeroing, TheMasterGoesDownFirstThenOnlyWhatIsAwayFromZeroIsWritten) {
    connectToTunedSystem();
    const auto from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    // Master first, to -53.0 dB, so that nothing gets loud while gains change. Channel 1 is
    // neutral and gets no write; for channel 2 the slope OFF is enough, and its 80 Hz is left as
    // it was.
    EXPECT_EQ(writesSince(from), QStringList({"[100][-1][-530]", "[100][0][0]", "[7][2][0]", "[6][2][0]", "[2][2][1][OFF]"}));
    // The -20.0 dB was read before the master went down; read afterwards it would be -53.0.
    EXPECT_EQ(side->clientMasterDb(), -20.0);
    EXPECT_EQ(recordedChannels(), (std::vector<int>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(side->zeroedChannelStates()[0].second.gainDb, -6.0);
    EXPECT_FALSE(side->zeroingOwed());
    EXPECT_TRUE(side->zeroingDone());
    // Counts channels at zero, not writes: channel 1 needed no write and is still one of the
    // three.
    EXPECT_EQ(session.state.prepZeroedChannels, 3);
    EXPECT_EQ(session.state.prepUnconfirmedChannels, 0);
    EXPECT_EQ(session.state.levelMasterDb, -53.0);
    EXPECT_EQ(session.state.levelAutoStatus, AutoLevelStatus::adjusting);
    EXPECT_FALSE(side->masterNotAtMinimum());
    EXPECT_FALSE(side->notes().automationBusyText());
    EXPECT_TRUE(side->notes().processorProblems().isEmpty());
    EXPECT_EQ(finish(slotOf(side->zeroAgainIfOwed(automation))), std::nullopt) << "nothing owed";
}

TEST_F(Zeroing, ALaterZeroingKeepsTheFirstRecordsAndTheClientsMaster) {
    connectToTunedSystem();
    ASSERT_EQ(zero(), std::nullopt);
    // Moves the gain and the master away from what the first run left, so a second run that
    // recorded again would store -3.0 and -30.0 in place of the client's -6.0 and -20.0.
    ASSERT_EQ(finish(slotOf(controller->setGain(0, -3.0))), WriteOutcome::ok);
    ASSERT_EQ(finish(slotOf(automation->setMasterGain(-30.0))).confirmed, 1);
    auto from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    EXPECT_EQ(writesSince(from), QStringList({"[100][-1][-530]", "[100][0][0]"}));
    EXPECT_EQ(side->clientMasterDb(), -20.0) << "recorded once";
    EXPECT_DOUBLE_EQ(side->zeroedChannelStates()[0].second.gainDb, -6.0) << "the first record stays";

    // From here on the master belongs to the volume found in the level setup; lowering it again
    // would undo that.
    side->setLevelSetupDone(true);
    ASSERT_EQ(finish(slotOf(controller->setGain(0, -3.0))), WriteOutcome::ok);
    from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    EXPECT_EQ(writesSince(from), QStringList{"[100][0][0]"}) << "no master once the round opened";
}

TEST_F(Zeroing, ASessionThatKeepsTheGainsWritesNoGain) {
    connectToTunedSystem();
    side->setSessionKeepsGains(true);
    const auto from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    // Compared with the full run, just "[100][0][0]" is missing; delay, polarity and filter are
    // still zeroed.
    EXPECT_EQ(writesSince(from), QStringList({"[100][-1][-530]", "[7][2][0]", "[6][2][0]", "[2][2][1][OFF]"}));
    EXPECT_EQ(processor.state().channels[0].gainTenths, -60);
}

TEST_F(Zeroing, UnconfirmedWritesAreCountedAndTheNextRunReReadsThem) {
    connectToTunedSystem();
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[7][2]"); });
    const std::optional<QString> problem = zero();
    // The 4 are the channel writes: gain, delay, polarity and slope. The master's write is not
    // among them.
    EXPECT_EQ(problem, "Zero channels: 1 of 4 did not confirm");
    EXPECT_EQ(side->notes().problemOf("Zero channels"), problem);
    EXPECT_TRUE(side->zeroingOwed());
    EXPECT_FALSE(side->zeroingDone());
    // These counts are in channels, so they differ from the text above: 2 at zero and 1
    // unconfirmed make the 3 in use.
    EXPECT_EQ(session.state.prepZeroedChannels, 2);
    EXPECT_EQ(session.state.prepUnconfirmedChannels, 1);

    processor.setLandingRule({});
    const auto from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    EXPECT_TRUE(processor.commands().mid(from).contains("K;")) << "the unverified channel is read again first";
    EXPECT_TRUE(writesSince(from).contains("[7][2][0]"));
    EXPECT_FALSE(side->notes().problemOf("Zero channels"));
    EXPECT_EQ(session.state.prepUnconfirmedChannels, 0);
}

TEST_F(Zeroing, AnUnreadableMasterZeroesNothingAndRollsTheRecordsBack) {
    connectToTunedSystem();
    // The late reply hits the reading of the master. Without knowing its value there is nothing to
    // give back later, so no write may go out.
    processor.delayNextReply(Millis(9000));
    const auto from = processor.commands().size();
    // The result is the bare label, while the reason stands under the label of the volume step.
    EXPECT_EQ(zero(), "Zero channels");
    EXPECT_TRUE(writesSince(from).isEmpty());
    // Records taken before the failure are dropped, leaving the next attempt to record afresh.
    EXPECT_TRUE(side->zeroedChannelStates().empty());
    EXPECT_FALSE(side->clientMasterDb());
    EXPECT_EQ(side->masterNotAtMinimum(), MasterNotAtMinimum::unread);
    EXPECT_EQ(side->notes().problemOf("set the alignment volume"),
              "set the alignment volume: not done — could not read the processor volume — leaving it alone");
    EXPECT_EQ(session.state.prepZeroedChannels, 0);
    EXPECT_EQ(session.state.prepUnconfirmedChannels, 3);
    EXPECT_TRUE(side->zeroingOwed());
}

TEST_F(Zeroing, AnotherProcessorDuringTheRunLeavesTheDebt) {
    connectToTunedSystem();
    side->oweZeroing();
    // The run is started but not finished, so the automation can be swapped underneath it. The new
    // one uses the same controller; being a different automation object is enough to stop the old
    // run.
    auto zeroing = slotOf(side->zeroAgainIfOwed(automation));
    side->attachAutomation(std::make_shared<AlignmentAutomation>(controller));
    EXPECT_EQ(finish(std::move(zeroing)), "processor not connected");
    EXPECT_TRUE(side->zeroingOwed());
}

TEST_F(Zeroing, AChannelOutsideTheProcessorIsNeitherRecordedNorZeroed) {
    connectToTunedSystem();
    // Channel 40 does not exist in the processor and comes first in the list, so it must be
    // skipped without stopping channel 0 behind it.
    session.state = session.state.copyWith({.vias = QList<AiViaConfig>{{"sub", "sub", {}, {40, 0}}}});
    const auto from = processor.commands().size();
    EXPECT_EQ(zero(), std::nullopt);
    EXPECT_EQ(recordedChannels(), std::vector<int>{0});
    EXPECT_EQ(writesSince(from), QStringList({"[100][-1][-530]", "[100][0][0]"}));
}

TEST_F(Zeroing, TheLevelSetupAwaitsAZeroingOnlyWhileItCanBeTriedAgain) {
    EXPECT_FALSE(side->awaitsZeroing()) << "nothing owed";
    side->oweZeroing();
    EXPECT_TRUE(side->awaitsZeroing());
    side->setLevelProcessorStepRunning(true);
    EXPECT_FALSE(side->awaitsZeroing()) << "the level setup's own step runs";
    side->setLevelProcessorStepRunning(false);
    // With the processor away or not yet resumed, another step has to come first, so the debt
    // alone does not count as awaited.
    for (ProcessorTie tie : {ProcessorTie::lost, ProcessorTie::resuming}) {
        session.tieValue = tie;
        EXPECT_FALSE(side->awaitsZeroing()) << nameOf(tie).toStdString();
    }
    session.tieValue = ProcessorTie::connected;
    // The zeroing is still owed here; the step is what makes the answer false.
    session.state = session.state.copyWith({.step = AiAlignmentStep::measuring});
    EXPECT_FALSE(side->awaitsZeroing());
}

}  // namespace
}  // namespace quorvalen::testing
