/*
 * Drives the alignment automation against a simulated processor and checks which commands go out,
 * what state the device ends in and whether a channel got louder on the way. Typically a test
 * connects with a prepared state, notes the length of the command log, starts an operation in a
 * slot, then finishes it or advances the simulated clock by hand. The second route serves runs
 * that are cancelled or hit by a link fault, where the slot is inspected afterwards. connectTo
 * starts the level watch, so rose() compares with the levels at connection unless a test restarts
 * the watch.
 */
#include "automation_fixture.h"

namespace quorvalen::testing {
namespace {

using Automation = AutomationFixture;

TEST_F(Automation, WithoutAReadyProcessorNothingIsSent) {
    auto record = std::make_shared<AlignmentAutomation::PolarityRecord>();
    // Holds callables rather than tasks, so an operation's coroutine is created only when the loop
    // reaches it.
    const std::vector<std::function<QCoro::Task<AutomationResult>()>> operations{
        [&] { return automation->unmuteVias({0}); },
        [&] { return automation->soloChannels({0}); },
        [&] { return automation->muteChannels({0}); },
        [&] { return automation->muteAll(); },
        [&] { return automation->flipPolarity({0}, record); },
        [&] { return automation->restorePolarity({{0, true}}); },
        [&] { return automation->clearDelayAndPolarity({0}); },
        [&] { return automation->setMasterGain(-10.0); },
        [&] { return automation->applyStage({{"a", {0}}}, OutputGainMode::adjust, {}, 1, {}); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(finish(slotOf(operations[i]())), AutomationResult::nothingDone("processor not connected"));
    }
    EXPECT_TRUE(processor.commands().isEmpty());
    EXPECT_FALSE(automation->isReady());
    // Compares addresses: with no processor connected, profile() must still return a valid
    // reference, and it is the sarvik profile.
    EXPECT_EQ(&automation->profile(), &ProcessorProfile::sarvik());
}

TEST_F(Automation, MasterValuesGoOnTheDeviceGrid) {
    // The grid is tenths of a dB between -53.0 and 0.0. Values outside are clamped (-60.0 gives
    // -53.0, 3.0 gives 0.0), the rest are rounded to the nearest tenth, and the half step -0.05
    // goes away from zero to -0.1.
    const std::vector<std::pair<double, double>> cases{
        {-60.0, -53.0}, {0.04, 0.0}, {-12.36, -12.4}, {-12.34, -12.3}, {-0.05, -0.1}, {3.0, 0.0}};
    for (const auto& [db, grid] : cases) EXPECT_DOUBLE_EQ(AlignmentAutomation::masterOnDeviceGrid(db), grid) << db;
    connectTo(playing(ProcessorProfile::lumetra()));
    EXPECT_EQ(finish(slotOf(automation->setMasterGain(-12.36))), (AutomationResult{1, 1, std::nullopt, false}));
    EXPECT_EQ(processor.state().masterTenths, -124);
    // A failed read would yield 1.0, which lies above the top of the grid and so cannot pass for a
    // real master value.
    const double read = finish(slotOf(automation->masterTransaction<double>(
        [](MasterSession& master) -> QCoro::Task<double> {
            auto reading = master.read();
            co_return (co_await std::move(reading)).value_or(1.0);
        },
        -12.4)));
    EXPECT_DOUBLE_EQ(read, -12.4);
}

TEST_F(Automation, MuteBatchesWriteOnlyWhatDiffers) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[7].muted = true;
    connectTo(state);

    auto from = processor.commands().size();
    // An empty list is refused before the mutes are even read: the command log does not grow.
    EXPECT_EQ(finish(slotOf(automation->unmuteVias({}))), AutomationResult::nothingDone("no way with a declared channel"));
    EXPECT_EQ(processor.commands().size(), from);

    // Of the ten channels, 2 and 3 stay open and 7 is already muted, which leaves seven writes.
    // The log entry at the starting position is a query, so the read comes before the first write.
    EXPECT_EQ(finish(slotOf(automation->unmuteVias({2, 3}))), (AutomationResult{7, 7, std::nullopt, false}));
    EXPECT_EQ(processor.commands()[from], "K;");
    QStringList expected;
    for (int channel : {0, 1, 4, 5, 6, 8, 9}) expected << QStringLiteral("[999][%1][1]").arg(channel);
    EXPECT_EQ(writesSince(from), expected);
    EXPECT_TRUE(rose().empty());
    // The session keeps one record per channel written, with the mute state read beforehand and
    // the state confirmed afterwards. Channel 7 was not written and has none.
    ASSERT_EQ(session->changes().size(), 7u);
    EXPECT_EQ(session->changes().front().second.initial, false);
    EXPECT_EQ(session->changes().front().second.confirmed, true);
    EXPECT_EQ(session->deviceId(), id);

    from = processor.commands().size();
    // All three are muted by now, so the batch reads, finds no difference and counts zero
    // attempts.
    EXPECT_EQ(finish(slotOf(automation->muteChannels({0, 1, 7}))), (AutomationResult{0, 0, std::nullopt, false}));
    EXPECT_TRUE(writesSince(from).isEmpty());

    // Unlike unmuteVias, an empty solo is carried out: it mutes the two channels still open, 2 and
    // 3.
    EXPECT_EQ(finish(slotOf(automation->soloChannels({}))).attempted, 2);
    for (const SimulatedChannel& channel : processor.state().channels) EXPECT_TRUE(channel.muted);

    processor.startLevelWatch();
    EXPECT_EQ(finish(slotOf(automation->soloChannels({4}))), (AutomationResult{1, 1, std::nullopt, false}));
    EXPECT_EQ(rose(), std::set<int>{4});
    // Seven records from the first batch plus channels 2 and 3. Channel 4 keeps its record
    // although it is back in its initial state.
    EXPECT_EQ(session->changes().size(), 9u);
}

TEST_F(Automation, AFailedMuteReadWritesEveryChannelOrNothing) {
    connectTo(playing(ProcessorProfile::lumetra()));
    auto from = processor.commands().size();
    // Makes the reply to the mute read come too late. muteChannels then gives up without writing,
    // whereas unmuteVias in the next test writes every channel.
    processor.delayNextReply(Millis(8000));
    EXPECT_EQ(finish(slotOf(automation->muteChannels({1, 2}))),
              AutomationResult::nothingDone("could not read the processor mutes before muting the other ways"));
    EXPECT_TRUE(writesSince(from).isEmpty());
}

TEST_F(Automation, AFailedMuteReadBeforeAnUnrestrictedBatchWritesEveryChannel) {
    connectTo(playing(ProcessorProfile::lumetra()));
    processor.delayNextReply(Millis(8000));
    const auto from = processor.commands().size();
    const AutomationResult result = finish(slotOf(automation->unmuteVias({0})));
    EXPECT_EQ(result.attempted, 10);
    std::set<int> written;
    for (const QString& command : writesSince(from)) written.insert(muteWriteChannel(command));
    EXPECT_EQ(written.size(), 10u);
    EXPECT_TRUE(rose().empty());
    // With no successful read the state before is unknown, and the records must say so instead of
    // assuming unmuted.
    for (const auto& [channel, change] : session->changes()) EXPECT_FALSE(change.initial.has_value()) << channel;
}

TEST_F(Automation, AClosedOrForeignSessionWritesNothing) {
    connectTo(playing(ProcessorProfile::lumetra()));
    session->closeForWrites();
    auto from = processor.commands().size();
    // Advances the clock by hand so that the slot can be checked as done before its exception is
    // looked at. A closed session stops the batch before any command, the mute read included.
    auto closed = slotOf(automation->muteAll());
    clock.advance(Millis(1000));
    ASSERT_TRUE(closed.isDone());
    EXPECT_THROW(closed.result(), CaptureCancelled);
    EXPECT_EQ(processor.commands().size(), from);

    session->reopenForWrites();
    EXPECT_EQ(finish(slotOf(automation->muteChannels({0}))).confirmed, 1);
}

TEST_F(Automation, CancellingAMuteBatchStopsBeforeTheNextWrite) {
    connectTo(playing(ProcessorProfile::lumetra()));
    auto signal = std::make_shared<MutableSignal>();
    // Cancels while the write for channel 1 is being handled. That write still appears in the log,
    // and the one for channel 2 must not.
    processor.setCommandHook([signal](const QString& command, SimulatedProcessorState&) {
        if (command == "[999][1][1]") signal->cancel();
    });
    const auto from = processor.commands().size();
    auto batch = slotOf(automation->muteAll(signal));
    clock.advance(Millis(30000));
    ASSERT_TRUE(batch.isDone());
    EXPECT_THROW(batch.result(), CaptureCancelled);
    EXPECT_EQ(writesSince(from), QStringList({"[999][0][1]", "[999][1][1]"}));
    // The in-flight count must drop even when a batch ends by exception, and the mutes already
    // made must stay on record so they can be given back.
    EXPECT_EQ(session->batchesInFlight(), 0);
    EXPECT_TRUE(session->hasPendingMutes());
}

// The parameter is an index into linkFaults().
class MuteFaults : public AutomationFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(MuteFaults, NoChannelButTheReleasedOneRises) {
    connectTo(playing(ProcessorProfile::lumetra()));
    linkFaults()[GetParam()].second(processor);
    auto batch = slotOf(automation->unmuteVias({2}));
    clock.advance(Millis(60000));
    ASSERT_TRUE(batch.isDone());
    // The result differs from fault to fault, so it is not compared; the call still fails the test
    // if the batch ended with an exception.
    batch.result();
    EXPECT_TRUE(rose().empty());

    processor.setLandingRule({});
    processor.reconnect();
    // Mutes channel 2 on the device and restarts the watch, so that a successful solo shows up as
    // a rise of channel 2. No rise is accepted too, but a rise of another channel is not.
    processor.changeState([](SimulatedProcessorState& state) { state.channels[2].muted = true; });
    processor.startLevelWatch();
    auto again = slotOf(automation->soloChannels({2}));
    clock.advance(Millis(60000));
    ASSERT_TRUE(again.isDone());
    const std::set<int> risen = rose();
    EXPECT_TRUE(risen.empty() || risen == std::set<int>{2});
}

INSTANTIATE_TEST_SUITE_P(Faults, MuteFaults, ::testing::Values(0u, 1u, 2u));

TEST_F(Automation, APolarityProbeFlipsKnownChannelsUnderItsLabel) {
    SimulatedProcessorState state = playing(ProcessorProfile::sarvik());
    state.channels[5].inverted = true;
    connectTo(state);
    // Captures the polarity lock as it stands while a polarity write arrives, because after the
    // operation its label could no longer be seen. The hook stays in place and also catches the
    // restore.
    std::optional<AsyncMutexState<QString>> seen;
    processor.setCommandHook([&](const QString& command, SimulatedProcessorState&) {
        if (command.startsWith("[6]")) seen = controller->polarityLock().state();
    });
    auto record = std::make_shared<AlignmentAutomation::PolarityRecord>();
    const auto from = processor.commands().size();
    // Sarvik has no channel 12, so only channel 2 counts as attempted. The record takes its
    // polarity from before the flip, which restorePolarity needs to undo it.
    EXPECT_EQ(finish(slotOf(automation->flipPolarity({12, 2}, record))), (AutomationResult{1, 1, std::nullopt, false}));
    EXPECT_EQ(processor.commands()[from], "J;");
    EXPECT_EQ(writesSince(from), QStringList({"[6][2][1]"}));
    EXPECT_EQ(*record, (AlignmentAutomation::PolarityRecord{{2, false}}));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->target, "probe flip");

    EXPECT_EQ(finish(slotOf(automation->restorePolarity(*record))), (AutomationResult{1, 1, std::nullopt, false}));
    EXPECT_EQ(seen->target, "probe restore");
    EXPECT_FALSE(processor.state().channels[2].inverted);
    EXPECT_EQ(finish(slotOf(automation->restorePolarity({}))).attempted, 0);
    EXPECT_TRUE(rose().empty());
}

TEST_F(Automation, ACancelledProbeCanBePutBack) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[3].inverted = true;
    connectTo(state);
    auto signal = std::make_shared<MutableSignal>();
    processor.setCommandHook([signal](const QString& command, SimulatedProcessorState&) {
        if (command == "[6][1][1]") signal->cancel();
    });
    auto record = std::make_shared<AlignmentAutomation::PolarityRecord>();
    auto probe = slotOf(automation->flipPolarity({1, 3, 5}, record, signal));
    clock.advance(Millis(30000));
    ASSERT_TRUE(probe.isDone());
    EXPECT_THROW(probe.result(), CaptureCancelled);
    // The cancel arrives during the write for channel 1, yet the record already holds channel 3
    // with its inverted state. Channel 5 was not reached. The caller owns the record, so it
    // outlives the exception.
    EXPECT_EQ(*record, (AlignmentAutomation::PolarityRecord{{1, false}, {3, true}}));
    EXPECT_FALSE(controller->polarityLock().state().held);

    EXPECT_EQ(finish(slotOf(automation->restorePolarity(*record))).confirmed, 2);
    // Compares the whole state, so channel 3 must still be inverted and nothing else may have
    // moved.
    EXPECT_EQ(processor.state(), state);

    processor.delayNextReply(Millis(8000));
    EXPECT_EQ(finish(slotOf(automation->flipPolarity({1}, record))),
              AutomationResult::nothingDone("could not re-read the processor before flipping"));
}

TEST_F(Automation, ClearingWritesDelayThenPolarityOnTheGivenChannels) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[4].delaySamples = 100;
    state.channels[4].inverted = true;
    connectTo(state);
    const auto from = processor.commands().size();
    // Channel 30 does not exist and is dropped; the others are handled in ascending order whatever
    // the order given. Two writes for each of channels 1 and 4 make four, and channel 1 is written
    // although the test left it unchanged.
    EXPECT_EQ(finish(slotOf(automation->clearDelayAndPolarity({4, 1, 30}))), (AutomationResult{4, 4, std::nullopt, false}));
    EXPECT_EQ(writesSince(from), QStringList({"[7][1][0]", "[6][1][0]", "[7][4][0]", "[6][4][0]"}));

    auto signal = std::make_shared<MutableSignal>();
    processor.setCommandHook([signal](const QString& command, SimulatedProcessorState&) {
        if (command == "[7][2][0]") signal->cancel();
    });
    auto clearing = slotOf(automation->clearDelayAndPolarity({2, 3}, signal));
    clock.advance(Millis(30000));
    EXPECT_THROW(clearing.result(), CaptureCancelled);
    // Even when cancelled, the clearing ends its command sequence with this one.
    EXPECT_EQ(processor.commands().last(), "F;");
    EXPECT_TRUE(rose().empty());
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

class ProbeFaults : public AutomationFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(ProbeFaults, ProbesRestoresAndClearingNeverRaiseALevel) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[6].muted = true;
    state.channels[6].delaySamples = 200;
    connectTo(state);
    // The first fault only refuses mute writes on channel 4, so the polarity and delay writes of
    // this test land normally under it.
    linkFaults()[GetParam()].second(processor);
    auto record = std::make_shared<AlignmentAutomation::PolarityRecord>();
    auto probe = slotOf(automation->flipPolarity({1, 6}, record));
    clock.advance(Millis(60000));
    ASSERT_TRUE(probe.isDone());
    processor.reconnect();
    // Both operations are started before the clock moves, so they overlap on the same channels.
    auto putBack = slotOf(automation->restorePolarity(*record));
    auto clearing = slotOf(automation->clearDelayAndPolarity({1, 6}));
    clock.advance(Millis(60000));
    ASSERT_TRUE(putBack.isDone() && clearing.isDone());
    // The fault decides how many channels the probe recorded before it ended, from none to both.
    EXPECT_LE(putBack.result().attempted, 2);
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(processor.state().channels[6].muted);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProbeFaults, ::testing::Values(0u, 1u, 2u));

}  // namespace
}  // namespace quorvalen::testing
