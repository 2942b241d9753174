/*
 * Checks how the mute session remembers the mutes the automation changed and how restore gives
 * them back. Batches run by the automation fill the session's records; restore then reads the
 * processor, writes the channels that differ from their target state and drops the records it has
 * settled. Records belong to one device and survive a failed read or a refused write, so a later
 * restore can try again. The tests therefore follow an order of connecting, muting through the
 * automation, then restoring, with changes or faults placed between the steps.
 */
#include "automation_fixture.h"

namespace quorvalen::testing {
namespace {

using MuteSession = AutomationFixture;

TEST(MuteChange, OwnsConfirmsAndReconciles) {
    // Unmuted before, nothing confirmed, one mute sent whose landing is unknown. That open write
    // is enough to own the muted state and to need a return.
    MuteChange change{false, std::nullopt, {true}};
    EXPECT_TRUE(change.owns(true));
    EXPECT_FALSE(change.owns(false));
    EXPECT_TRUE(change.needsReturn());
    // The processor reads unmuted, so the open write did not land and there is nothing to give
    // back. Reading muted further down turns the open write into a confirmed one.
    change.reconcile(false);
    EXPECT_EQ(change.confirmed, std::nullopt);
    EXPECT_FALSE(change.needsReturn());
    change.unconfirmed = {true};
    change.reconcile(true);
    EXPECT_EQ(change.confirmed, true);
    EXPECT_TRUE(change.unconfirmed.empty());
    change.confirm(false);
    EXPECT_EQ(change.confirmed, false);
    // Without a known initial state there is no target to return to, even though the mute is
    // confirmed.
    EXPECT_FALSE((MuteChange{std::nullopt, true, {}}).needsReturn());
}

TEST_F(MuteSession, RestoreGivesTheClientsMutesBack) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[5].muted = true;
    state.channels[6].muted = true;
    connectTo(state);
    // Channels 5 and 6 are unmuted and the seven outside the solo are muted, which makes nine.
    // Channel 7 was already open and gets no record.
    ASSERT_EQ(finish(slotOf(automation->soloChannels({5, 6, 7}))).confirmed, 9);
    // Somebody unmutes channel 3 by hand; channel 6 must end unmuted whatever it was before.
    processor.changeState([](SimulatedProcessorState& s) { s.channels[3].muted = false; });
    // Restarted after the change by hand, so the rise of channel 3 is not counted against the
    // restore.
    processor.startLevelWatch();
    // Closing stops new batches but not the restore, which still has to write.
    session->closeForWrites();
    const auto from = processor.commands().size();
    const auto restored = finish(slotOf(session->restore(controller, {6}, {})));
    ASSERT_TRUE(restored.has_value());
    // All nine records count as confirmed with only seven writes: channels 3 and 6 are already
    // unmuted as wanted. Channel 5 goes back to muted, so it is missing from the rises below.
    EXPECT_EQ(*restored, (AutomationResult{9, 9, std::nullopt, false}));
    EXPECT_EQ(writesSince(from), QStringList({"[999][0][0]", "[999][1][0]", "[999][2][0]", "[999][4][0]", "[999][5][1]",
                                              "[999][8][0]", "[999][9][0]"}));
    EXPECT_FALSE(processor.state().channels[6].muted);
    EXPECT_FALSE(session->hasPendingMutes());
    EXPECT_FALSE(session->deviceId().has_value());
    EXPECT_EQ(rose(), (std::set<int>{0, 1, 2, 4, 8, 9}));
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), std::nullopt);
}

TEST_F(MuteSession, UnknownStatesBeforeComeFromTheCallerOrAreForgotten) {
    connectTo(playing(ProcessorProfile::lumetra()));
    // The failed read makes the batch write all ten channels with their earlier state unknown, so
    // there are ten records but no pending mutes.
    processor.delayNextReply(Millis(8000));
    ASSERT_EQ(finish(slotOf(automation->muteAll())).attempted, 10);
    ASSERT_EQ(session->changes().size(), 10u);
    EXPECT_FALSE(session->hasPendingMutes());
    const auto from = processor.commands().size();
    // The last argument supplies earlier states. Channel 1 is unmuted, channel 2 is already muted
    // as wanted and needs no write, channel 40 has no record and is ignored, and the remaining
    // records are dropped.
    const auto restored = finish(slotOf(session->restore(controller, {}, {{1, false}, {2, true}, {40, false}})));
    EXPECT_EQ(restored, (AutomationResult{2, 2, std::nullopt, false}));
    EXPECT_EQ(writesSince(from), QStringList({"[999][1][0]"}));
    EXPECT_TRUE(session->changes().empty());
}

TEST_F(MuteSession, RecordsOfChannelsTheModelLacksAreDroppedUnwritten) {
    connectTo(playing(ProcessorProfile::sarvik()));
    ASSERT_EQ(finish(slotOf(automation->muteChannels({10, 11}))).confirmed, 2);
    // Same device id, but a profile without channels 10 and 11. Both records count as attempted
    // and unconfirmed, and restore does not even send a read.
    connectTo(playing(ProcessorProfile::lumetra()));
    const auto from = processor.commands().size();
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), (AutomationResult{2, 0, std::nullopt, false}));
    EXPECT_TRUE(processor.commands().mid(from).isEmpty());
    EXPECT_FALSE(session->hasPendingMutes());
}

TEST_F(MuteSession, RecordsOfAnotherProcessorStayPending) {
    SimulatedProcessor other{clock, ProcessorProfile::lumetra()};
    const QString otherId = QStringLiteral("AA:BB:CC:00:00:09");
    central->addProcessor(otherId, other);
    connectTo(playing(ProcessorProfile::lumetra()));
    ASSERT_EQ(finish(slotOf(automation->muteChannels({0, 1}))).confirmed, 2);

    other.setState(playing(ProcessorProfile::lumetra()));
    auto connecting = slotOf(controller->connect({otherId, "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
    clock.advance(Millis(20000));
    ASSERT_EQ(controller->remoteId(), otherId);
    ASSERT_TRUE(automation->isReady());
    // The controller is ready, but the session still holds records of the first processor, so the
    // batch is turned away instead of mixing two devices.
    EXPECT_EQ(finish(slotOf(automation->muteAll())), AutomationResult::nothingDone("processor not connected"));
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), std::nullopt);
    EXPECT_TRUE(session->hasPendingMutes());
    EXPECT_EQ(session->deviceId(), id);
    EXPECT_TRUE(other.commands().filter("[999]").isEmpty());
    EXPECT_EQ(finish(slotOf(session->restore(nullptr, {}, {}))), std::nullopt);
}

TEST_F(MuteSession, RestoresRunOneAtATimeAfterTheRunningBatch) {
    connectTo(playing(ProcessorProfile::lumetra()));
    auto batch = slotOf(automation->soloChannels({0}));
    auto first = slotOf(session->restore(controller, {}, {}));
    auto second = slotOf(session->restore(controller, {}, {}));
    // Checked before the clock moves: the batch is in flight and the restores are already
    // announced while they wait for it.
    EXPECT_EQ(session->batchesInFlight(), 1);
    EXPECT_TRUE(session->isRestoring());
    clock.advance(Millis(60000));
    ASSERT_TRUE(batch.isDone() && first.isDone() && second.isDone());
    EXPECT_EQ(batch.result().confirmed, 9);
    EXPECT_EQ(first.result(), (AutomationResult{9, 9, std::nullopt, false}));
    // The first restore settled all the records, so the second finds none and returns no result.
    EXPECT_EQ(second.result(), std::nullopt);
    // The restore read the mutes only after the batch's last write.
    const QStringList& commands = processor.commands();
    EXPECT_LT(commands.lastIndexOf("[999][9][1]"), commands.indexOf("[999][1][0]"));
    EXPECT_FALSE(session->isRestoring());
    // The unmuted channels come back to the level they had when the watch began, which is not a
    // rise.
    EXPECT_TRUE(rose().empty());
}

TEST_F(MuteSession, AnUnreadableOrRefusingProcessorKeepsTheRecords) {
    connectTo(playing(ProcessorProfile::lumetra()));
    ASSERT_EQ(finish(slotOf(automation->muteChannels({3, 4}))).confirmed, 2);
    processor.setAnswering(false);
    const auto from = processor.commands().size();
    // With the processor silent the read fails, so nothing is written and both records stay.
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), (AutomationResult{2, 0, std::nullopt, false}));
    EXPECT_TRUE(writesSince(from).isEmpty());
    EXPECT_TRUE(session->hasPendingMutes());

    processor.setAnswering(true);
    // Reconnects with the state as it stands, so channels 3 and 4 are still muted.
    connectTo(processor.state());
    processor.setLandingRule([](const QString& command) { return command != "[999][4][0]"; });
    // The unmute of channel 4 does not land. Channel 3 is settled and its record dropped, which is
    // why the next restore attempts one channel only.
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), (AutomationResult{2, 1, std::nullopt, false}));
    EXPECT_TRUE(session->hasPendingMutes());
    EXPECT_TRUE(processor.state().channels[4].muted);
    processor.setLandingRule({});
    EXPECT_EQ(finish(slotOf(session->restore(controller, {}, {}))), (AutomationResult{1, 1, std::nullopt, false}));
    EXPECT_FALSE(processor.state().channels[4].muted);
}

class RestoreFaults : public AutomationFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(RestoreFaults, OnlyChannelsGivenBackUnmutedRise) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    state.channels[2].muted = true;
    connectTo(state);
    ASSERT_EQ(finish(slotOf(automation->soloChannels({8}))).confirmed, 8);
    // Started once everything but channel 8 is muted, so each unmute by the restore can show as a
    // rise.
    processor.startLevelWatch();
    linkFaults()[GetParam()].second(processor);
    auto restoring = slotOf(session->restore(controller, {}, {}));
    clock.advance(Millis(120000));
    ASSERT_TRUE(restoring.isDone());
    // How far the restore gets depends on the fault. A channel that rose must also end unmuted,
    // and channel 2, muted from the start and so without a record, must not be touched.
    for (int channel : rose()) {
        EXPECT_NE(channel, 2);
        EXPECT_FALSE(processor.state().channels[size_t(channel)].muted);
    }
    EXPECT_TRUE(processor.state().channels[2].muted);
}

INSTANTIATE_TEST_SUITE_P(Faults, RestoreFaults, ::testing::Values(0u, 1u, 2u));

}  // namespace
}  // namespace quorvalen::testing
