/*
 * Drives a session's give-back against a simulated processor and checks which writes go out, in
 * what order, and what stays owed. The tests share one path: connect to a known client system,
 * zero the declared channels, isolate one way for measuring, then give back and read both the
 * command log and the records left on the side object. A record, a pending mute or the remembered
 * client master that survives a give-back is still owed, and a later give-back can settle it.
 * Landing rules and link faults make chosen writes fail, and advancing the test clock lets pending
 * work finish. The last tests cover the client's input source, which is returned only after the
 * volume.
 */
#include <cmath>

#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

// The 2000 Hz realizable corner is the value a later test looks for in channel 2's high-pass, in
// place of the client's 80 Hz.
const Json kCrossover = Json::parse(R"({"kind": "proposal", "decisions": [{"point_index": 0, "chosen": {
    "low_via_id": "woofer", "high_via_id": "tweeter", "fc_hz": {"realizable": 2000}, "filter_kind": "LR24"}}]})");

const QString kVolumeStays = QString::fromUtf8(
    "restore the processor volume: not done — the channels did not come back confirmed; the volume stays at the "
    "session's");

// Woofer on channels 0 and 1, tweeter on 2. The client's system: every channel playing at -6 dB except
// channel 1 at 0 dB, channel 2 delayed, inverted and high-passed at 80 Hz; master -20 dB.
class GiveBack : public ProcessorSideFixture {
protected:
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        openTwoWaySession();
    }

    void connectToClientSystem(int masterTenths = -200) {
        // Levels are in tenths of a dB, so the default -200 is a master of -20.0 dB.
        SimulatedProcessorState state = atMaster(masterTenths);
        state.channels[1].gainTenths = 0;
        state.channels[2].delaySamples = 48;
        state.channels[2].inverted = true;
        state.channels[2].hpfSlope = "24DBLKR";
        state.channels[2].hpfHz = 80;
        connectTo(state);
        // The snapshot is taken before the session changes anything; it is the baseline for the
        // level checks and for resetting the processor between cases.
        client = processor.state();
    }

    // Zeroes the declared channels and measures the tweeter alone.
    void measureTheTweeter() {
        // Zeroing has to be owed before zeroAgainIfOwed is called, and it must end without a
        // problem before the capture is prepared. After this the tests have both kinds of debt to
        // return: zeroed channels and mutes from the isolation.
        side->oweZeroing();
        ASSERT_EQ(finish(slotOf(side->zeroAgainIfOwed(automation))), std::nullopt);
        session.state = session.state.copyWith({.step = AiAlignmentStep::measuring, .viaIndex = 1});
        ASSERT_EQ(finish(slotOf(side->prepareProcessorForCapture({}))), std::nullopt);
    }

    // startSessionGiveBack hands back a slot directly, so it needs no slotOf. The outcome is
    // dropped here; tests judge a give-back by the processor state, the records and the notes.
    void giveBack() { finish(side->startSessionGiveBack()); }

    bool atClientLevels() const {
        for (int i = 0; i < processor.profile().channels; ++i) {
            const double now = processor.outputLevelDb(i);
            // With no channels in the snapshot the level is compared with itself, so the check
            // passes trivially; connect through connectToClientSystem first for it to mean
            // anything.
            const double before = client.channels.empty() ? now : levelOf(client, i);
            // Muted outputs are minus infinity, and subtracting two infinities gives NaN, so
            // silence is compared first and the difference is taken only for finite levels. The
            // 0.05 dB tolerance is half of one 0.1 dB step.
            if (std::isinf(now) != std::isinf(before) || (!std::isinf(now) && std::abs(now - before) > 0.05)) return false;
        }
        return true;
    }
    // The output level is master plus channel gain, with a mute overriding both. At master -200
    // and gain -60 it is -260 tenths, or -26.0 dB; channel 1 with gain 0 gives -20.0 dB. Filters
    // do not count.
    static double levelOf(const SimulatedProcessorState& state, int channel) {
        const SimulatedChannel& c = state.channels[size_t(channel)];
        if (c.muted) return -std::numeric_limits<double>::infinity();
        return (state.masterTenths + c.gainTenths) / 10.0;
    }

    SimulatedProcessorState client;
};

TEST_F(GiveBack, AnEndBeforeAnyStageWritesEveryChannelBackThenItsMutesThenTheMaster) {
    connectToClientSystem();
    measureTheTweeter();
    // Remembering the log length here keeps the writes of the zeroing and isolation out of the
    // comparison.
    const auto from = processor.commands().size();
    giveBack();
    const QStringList writes = writesSince(from);
    // Channels 0 and 1 take five writes each because both filters are off. Channel 2 takes six,
    // since its active high-pass also needs its 80 Hz frequency: 5 + 5 + 6 = 16.
    EXPECT_EQ(writes.mid(0, 16),
              QStringList({"[100][0][-60]", "[7][0][0]", "[6][0][0]", "[2][0][1][OFF]", "[2][0][3][OFF]",
                           "[100][1][0]", "[7][1][0]", "[6][1][0]", "[2][1][1][OFF]", "[2][1][3][OFF]",
                           "[100][2][-60]", "[7][2][48]", "[6][2][1]", "[2][2][1][24DBLKR]", "[2][2][0][80]",
                           "[2][2][3][OFF]"}))
        << "gain, delay, polarity and filters of each channel; a filter that was off gets no frequency";
    // Skips the 16 channel writes and the final master write, hence size minus 17; what remains in
    // between must be mute writes.
    for (const QString& mute : writes.mid(16, writes.size() - 17)) EXPECT_GE(muteWriteChannel(mute), 0) << mute.toStdString();
    EXPECT_EQ(writes.back(), "[100][-1][-200]") << "the master comes last";
    EXPECT_TRUE(atClientLevels());
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch()) << "nothing passes the client's levels on the way back";
    EXPECT_TRUE(side->zeroedChannelStates().empty());
    EXPECT_FALSE(side->clientMasterDb());
    EXPECT_FALSE(side->muteSession()->hasPendingMutes());
    EXPECT_TRUE(side->notes().processorProblems().isEmpty());
    EXPECT_FALSE(side->muteSession()->isOpenForWrites());
}

TEST_F(GiveBack, TheSessionCountsAsReturnedOnlyOnceEverythingIsBack) {
    connectToClientSystem();
    measureTheTweeter();
    // Rejecting only channel 2's delay write is enough to keep its record owed, and the master
    // with it.
    processor.setLandingRule([](const QString& command) { return command != "[7][2][48]"; });
    auto giving = side->startSessionGiveBack();
    // Asked while the give-back is still running, so the answer must reflect its outcome and not
    // the state at the time of the question.
    auto returned = slotOf(side->isSessionReturned());
    EXPECT_FALSE(returned.isDone()) << "the reading waits for the give-back";
    clock.advance(Millis(30000));
    ASSERT_TRUE(giving.isDone());
    EXPECT_FALSE(returned.result()) << "a channel and the master are still owed";

    // An empty rule lets writes land again, so the repeated give-back can settle what the first
    // one left.
    processor.setLandingRule({});
    giveBack();
    *side->startProbeRecord() = {{2, false}};
    // Channels and master are back by now, so the probe record alone holds the answer at false
    // until the polarity is restored.
    EXPECT_FALSE(finish(slotOf(side->isSessionReturned()))) << "a probe flip is still owed";
    finish(slotOf(side->restoreProbePolarity()));
    EXPECT_TRUE(finish(slotOf(side->isSessionReturned())));
}

TEST_F(GiveBack, AnAlignmentThatStaysLeavesTheChannelsAndPlaysTheDeclaredWays) {
    connectToClientSystem();
    measureTheTweeter();
    finish(slotOf(side->applyApprovedStage(approval(2, kCrossover))));
    // This condition switches the give-back from restoring the client's channel settings to
    // keeping the applied ones; without it the checks below would not apply.
    ASSERT_TRUE(side->newAlignmentStays());
    const auto from = processor.commands().size();
    giveBack();
    QStringList writes = writesSince(from);
    ASSERT_FALSE(writes.isEmpty());
    // Taking the master write off the end both proves it came last and leaves a list that may hold
    // nothing but mutes.
    EXPECT_EQ(writes.takeLast(), "[100][-1][-200]");
    for (const QString& write : writes) EXPECT_GE(muteWriteChannel(write), 0) << "only mutes: " << write.toStdString();
    for (int channel = 0; channel < processor.profile().channels; ++channel)
        EXPECT_FALSE(processor.state().channels[size_t(channel)].muted) << channel;
    EXPECT_EQ(processor.state().channels[2].hpfHz, 2000) << "the crossover stays";
    // Channel 2 now differs from the client's snapshot, yet the channels count as back: settings
    // replaced by an alignment that stays are no longer owed.
    EXPECT_TRUE(side->areClientChannelsBack());
}

TEST_F(GiveBack, WithoutAProcessorEverythingStaysOwedAndTheMasterIsNotTouched) {
    connectToClientSystem();
    measureTheTweeter();
    processor.dropConnection();
    side->attachAutomation(nullptr);
    const auto from = processor.commands().size();
    giveBack();
    // Looks at the raw command log and not just the writes, so nothing at all may be sent.
    EXPECT_TRUE(processor.commands().mid(from).isEmpty());
    // Two woofer channels and one tweeter channel make the three records.
    EXPECT_EQ(side->zeroedChannelStates().size(), 3u);
    EXPECT_TRUE(side->muteSession()->hasPendingMutes());
    EXPECT_EQ(side->clientMasterDb(), -20.0);
    EXPECT_EQ(side->notes().problemOf("restore the processor volume"), kVolumeStays);
}

TEST_F(GiveBack, OnlyTheRecordsThatDidNotComeBackStayAndTheMasterWaitsForThem) {
    connectToClientSystem();
    measureTheTweeter();
    processor.setLandingRule([](const QString& command) { return command != "[7][2][48]"; });
    giveBack();
    ASSERT_EQ(side->zeroedChannelStates().size(), 1u);
    // Each record pairs a channel with its saved state; the one left is channel 2, whose delay did
    // not land.
    EXPECT_EQ(side->zeroedChannelStates()[0].first, 2);
    EXPECT_EQ(side->notes().problemOf("restore the channel settings"), "restore the channel settings: 1 of 3 did not confirm");
    EXPECT_EQ(side->notes().problemOf("restore the processor volume"), kVolumeStays);
    // The master stays at -53.0 dB, the level set by the zeroing, until the last record is
    // settled.
    EXPECT_EQ(processor.state().masterTenths, -530);

    processor.setLandingRule({});
    giveBack();
    EXPECT_TRUE(side->zeroedChannelStates().empty());
    // A give-back that succeeds also clears the problem noted by the failed one.
    EXPECT_FALSE(side->notes().problemOf("restore the channel settings"));
    EXPECT_EQ(processor.state().masterTenths, -200);
    EXPECT_TRUE(atClientLevels());
}

// A keep-gains session writes no gain back, so a record carried from an ended session stays only
// while the processor's gain is not the recorded one.
TEST_F(GiveBack, ACarriedRecordOfAKeepGainsSessionStaysOnlyWhileItsGainIsOwed) {
    struct Case {
        const char* name;
        std::optional<double> gainOnProcessorDb;
        bool recordStays;
    };
    // The recorded gain is -6.0 dB. At -5.9 the difference is a single 0.1 dB step and still
    // counts as owed, so the comparison leaves no room for near matches.
    for (const Case& c : {Case{"gain still zeroed", std::nullopt, true}, Case{"gain back by hand", -6.0, false},
                          Case{"0.1 dB away", -5.9, true}}) {
        SCOPED_TRACE(c.name);
        // A new side object per case keeps records and flags from leaking into the next one, while
        // the controller and processor are shared.
        side = std::make_shared<AlignmentProcessorSide>(session);
        side->attachAutomation(automation);
        side->selectMuteSession();
        // Only the first case has to connect; later ones put the client's state back directly on
        // the processor, and the sync that follows runs before zeroing records anything.
        if (controller->step() != DeviceControlStep::ready) connectToClientSystem();
        else processor.setState(client);
        ASSERT_EQ(finish(slotOf(controller->sync())), true);
        side->oweZeroing();
        ASSERT_EQ(finish(slotOf(side->zeroAgainIfOwed(automation))), std::nullopt);
        // Only channel 0 is marked as carried over, which is why at most one record can remain
        // although three channels were zeroed.
        side->setChannelsOwedFromEndedSession({0});
        side->setSessionKeepsGains(true);
        // Without a value the gain stays where the zeroing left it; with one, the write stands for
        // a gain set by hand after the zeroing.
        if (c.gainOnProcessorDb) ASSERT_EQ(finish(slotOf(controller->setGain(0, *c.gainOnProcessorDb))), WriteOutcome::ok);
        const auto from = processor.commands().size();
        giveBack();
        for (const QString& write : writesSince(from)) EXPECT_FALSE(write.startsWith("[100][0]")) << "no gain written";
        EXPECT_EQ(side->zeroedChannelStates().size(), c.recordStays ? 1u : 0u);
        // The master follows the record: it remains remembered and at -530 while channel 0 is
        // owed, and returns to -200 otherwise.
        EXPECT_EQ(side->clientMasterDb().has_value(), c.recordStays);
        EXPECT_EQ(processor.state().masterTenths, c.recordStays ? -530 : -200);
    }
}

// A client master below the alignment volume comes back first: no output passes the higher of its level
// at the start of the give-back and the client's. While the master does not come back, nothing the session
// muted plays again: the channels and the mutes stay owed.
TEST_F(GiveBack, AClientMasterBelowTheAlignmentVolumeComesBackFirst) {
    connectToClientSystem(-450);
    measureTheTweeter();
    side->setLevelSetupDone(true);
    // Raises the master to -30 dB, 15 dB above the client's -45, so unmuting before the master
    // drops would play too loud.
    const std::optional<double> alignment = finish(slotOf(side->setMasterConfirmed(automation, side->sessionWorkTurn(), -30.0)));
    ASSERT_EQ(alignment, -30.0);
    const auto noOutputPassesItsBound = [&](const SimulatedProcessorState& start) {
        for (int i = 0; i < processor.profile().channels; ++i) {
            // The bound is worked out per channel from the state at the start of the run. An
            // output silent at the start has a bound equal to its client level.
            const double bound = std::max(levelOf(start, i), levelOf(client, i));
            EXPECT_LE(processor.peakLevelSinceWatchDb(i), bound + 0.05) << "channel " << i;
        }
    };

    // Blocks just the client's master value, so the first give-back is stuck at its first step.
    processor.setLandingRule([](const QString& command) { return command != "[100][-1][-450]"; });
    SimulatedProcessorState start = processor.state();
    processor.startLevelWatch();
    giveBack();
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch()) << "nothing plays again while the master stays up";
    EXPECT_EQ(processor.state().masterTenths, -300);
    EXPECT_TRUE(side->muteSession()->hasPendingMutes());
    EXPECT_FALSE(side->zeroedChannelStates().empty());
    EXPECT_TRUE(side->clientMasterDb().has_value());

    processor.setLandingRule({});
    // The second run starts from what the first one left, so both the starting state and the level
    // watch are taken anew.
    start = processor.state();
    processor.startLevelWatch();
    giveBack();
    EXPECT_TRUE(atClientLevels());
    noOutputPassesItsBound(start);
    // Channel 4 belongs to no declared way and keeps its -6 dB gain: -450 - 60 gives -51.0 dB.
    // Unmuted while the master was still at -30 it would have peaked at -36.0 dB.
    EXPECT_EQ(processor.peakLevelSinceWatchDb(4), levelOf(client, 4))
        << "the way the isolation muted plays again at the client's level, not at the alignment volume's";
}

TEST_F(GiveBack, ADisposalWaitsForTheZeroingRunAndPassesItsFailureOn) {
    connectToClientSystem();
    side->oweZeroing();
    auto zeroing = slotOf(side->zeroAgainIfOwed(automation));
    // The run must still be in progress here; the give-back below is handed this very run to wait
    // for.
    ASSERT_TRUE(side->zeroingRun());
    const auto from = processor.commands().size();
    int followUps = 0;
    auto giving = slotOf(side->giveBackOnceTheZeroingEnds(side->zeroingRun(), [&followUps]() -> QCoro::Task<void> {
        followUps += 1;
        co_return;
    }));
    clock.advance(Millis(30000));
    ASSERT_TRUE(zeroing.isDone());
    ASSERT_TRUE(giving.isDone());
    // Reading the result rethrows a stored exception, so this checks that the whole chain ended
    // without one.
    EXPECT_NO_THROW(giving.result());
    const QStringList writes = writesSince(from);
    EXPECT_EQ(writes.front(), "[100][-1][-530]") << "the zeroing ran first";
    EXPECT_TRUE(side->zeroedChannelStates().empty()) << "and was given back after it";
    EXPECT_EQ(followUps, 1);

    // A slot that has already failed stands in for a broken zeroing run, and the empty follow-up
    // shows that none is required.
    AsyncSlot<bool> failed;
    failed.failWith(std::runtime_error("zeroing failed"));
    auto afterFailure = slotOf(side->giveBackOnceTheZeroingEnds(failed, {}));
    clock.advance(Millis(1000));
    ASSERT_TRUE(afterFailure.isDone());
    EXPECT_THROW(afterFailure.result(), std::runtime_error);
}

TEST_F(GiveBack, MuteSessionsAreKeptPerProcessor) {
    connectToClientSystem();
    measureTheTweeter();
    const std::shared_ptr<AlignmentMuteSession> first = side->muteSession();
    // The pending mutes are what would be lost if detaching the processor dropped its session.
    ASSERT_TRUE(first->hasPendingMutes());
    const auto deviceId = first->deviceId();
    ASSERT_TRUE(deviceId);

    side->attachAutomation(nullptr);
    side->selectMuteSession();
    EXPECT_NE(side->muteSession(), first);
    // The replaced session is parked under its device id, the key by which the same processor
    // finds it again.
    EXPECT_EQ(side->parkedMuteSessions().at(*deviceId), first);

    // The close goes to the session in use at this point, not to the parked one; after the switch
    // back, the first session must not be open for writes either.
    side->muteSession()->closeForWrites();
    side->attachAutomation(automation);
    side->selectMuteSession();
    EXPECT_EQ(side->muteSession(), first) << "the processor gets its mutes back";
    EXPECT_TRUE(side->parkedMuteSessions().empty());
    EXPECT_FALSE(first->isOpenForWrites()) << "a closed session stays closed";
    EXPECT_EQ(automation->muteSession(), first);
}

// The parameter is an index into linkFaults(), whose entries hold the function that applies the
// fault as their second member.
class GiveBackUnderLinkFaults : public GiveBack, public ::testing::WithParamInterface<size_t> {};

// Whatever the link does, the master comes back only with everything else, and nothing passes the
// client's levels on the way.
TEST_P(GiveBackUnderLinkFaults, NothingOwedIsReportedBack) {
    connectToClientSystem();
    measureTheTweeter();
    // The fault is applied after zeroing and isolation, so it disturbs the give-back and not the
    // setup.
    linkFaults()[GetParam()].second(processor);
    giveBack();
    const bool everythingBack = side->zeroedChannelStates().empty() && !side->muteSession()->hasPendingMutes();
    // Checks both directions: the remembered master is cleared when nothing else is owed, and is
    // kept as long as any channel record or mute remains.
    EXPECT_EQ(!side->clientMasterDb().has_value(), everythingBack);
    if (!everythingBack) EXPECT_EQ(side->notes().problemOf("restore the processor volume"), kVolumeStays);
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
}

// Range excludes its end, so each fault is run once, and the suffix built from the index gives
// unique test names.
INSTANTIATE_TEST_SUITE_P(Faults, GiveBackUnderLinkFaults, ::testing::Range<size_t>(0, linkFaults().size()),
                         [](const auto& info) { return std::string("fault") + std::to_string(info.param); });

class ClientInputSource : public GiveBack {};

TEST_F(ClientInputSource, TheAnsweredSourceIsPlacedOnlyWhereTheEngineCanMeasureFromIt) {
    SimulatedProcessorState state = atMaster(-200);
    state.inputSourceCode = inputSourceCode(InputSource::bluetooth);
    connectTo(state);
    const QString id = controller->processorIdentity()->remoteId;
    struct Case {
        const char* name;
        std::optional<AlignmentProcessorSide::ProcessorInputSource> answer;
        AlignmentEngineKind engine;
        bool placed;
        int sourceAfter;
    };
    const int bluetooth = inputSourceCode(InputSource::bluetooth);
    const int rca = inputSourceCode(InputSource::rca);
    // Cases run in order on one processor without a reset. The first four leave it on bluetooth,
    // so the one that switches to rca has to be last.
    for (const Case& c : {
             Case{"bluetooth answered, interface engine", {{id, InputSource::bluetooth}}, AlignmentEngineKind::interface, false, bluetooth},
             Case{"no answer on bluetooth, interface engine", std::nullopt, AlignmentEngineKind::interface, false, bluetooth},
             Case{"no answer on bluetooth, sweep engine", std::nullopt, AlignmentEngineKind::sweep, true, bluetooth},
             Case{"another processor's answer", {{"elsewhere", InputSource::rca}}, AlignmentEngineKind::interface, false, bluetooth},
             Case{"rca answered", {{id, InputSource::rca}}, AlignmentEngineKind::interface, true, rca},
         }) {
        SCOPED_TRACE(c.name);
        // The result tells whether the engine can measure from the source in place, not whether it
        // was switched: the sweep engine accepts bluetooth with no write. An answer carrying
        // another processor's id has no effect.
        EXPECT_EQ(finish(slotOf(side->placeAnsweredInputSource(c.answer, c.engine))), c.placed);
        EXPECT_EQ(processor.state().inputSourceCode, c.sourceAfter);
    }
    ASSERT_TRUE(side->clientInputSource());
    EXPECT_EQ(side->clientInputSource()->processorId, id);
    // The client's own source is still the remembered one after the switch to rca, so it can be
    // returned later.
    EXPECT_EQ(side->clientInputSource()->source, InputSource::bluetooth);
}

TEST_F(ClientInputSource, TheClientsSourceReturnsOnlyOnceTheVolumeIsBack) {
    SimulatedProcessorState state = atMaster(-200);
    state.inputSourceCode = inputSourceCode(InputSource::optical);
    connectTo(state);
    const QString id = controller->processorIdentity()->remoteId;
    ASSERT_TRUE(finish(slotOf(side->placeAnsweredInputSource({{id, InputSource::rca}}, AlignmentEngineKind::interface))));
    side->oweZeroing();
    ASSERT_EQ(finish(slotOf(side->zeroAgainIfOwed(automation))), std::nullopt);

    auto from = processor.commands().size();
    // The master is still owed after the zeroing, so this first attempt writes nothing and leaves
    // a note about the volume instead.
    finish(slotOf(side->returnClientInputSource()));
    EXPECT_TRUE(writesSince(from).isEmpty());
    EXPECT_EQ(side->notes().problemOf("restore the processor volume"), "restore the processor volume: 1 of 1 did not confirm");

    auto giveBack = side->startSessionGiveBack();
    // Started while the give-back is running, the return has to wait for it; only then is the
    // master settled and the source written.
    auto returning = slotOf(side->returnClientInputSource());
    EXPECT_FALSE(giveBack.isDone());
    clock.advance(Millis(30000));
    ASSERT_TRUE(returning.isDone());
    EXPECT_FALSE(side->clientMasterDb());
    EXPECT_EQ(processor.state().inputSourceCode, inputSourceCode(InputSource::optical));
    EXPECT_TRUE(side->clientInputSource()) << "a second press writes again";
}

}  // namespace
}  // namespace quorvalen::testing
