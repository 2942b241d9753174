/*
 * Runs ProcessorPrepController, which mutes the declared channels and zeroes their settings,
 * against a simulated processor. The usual path is connectTo for the processor's state and
 * connection, make for the preparation, startAndReview to scan and list the planned writes, and
 * applyAll to send them. Work that takes time moves on only when a test advances the clock. Tests
 * of the writes also check that rose() and cutsOffWhilePlaying stay empty, because a correct final
 * state doesn't show what happened on the way.
 */
#include <QSignalSpy>

#include "automation_fixture.h"
#include "screens/device_control/state/processor_prep_controller.h"

namespace quorvalen::testing {
namespace {

class Prep : public AutomationFixture {
protected:
    std::shared_ptr<ProcessorPrepController> prep;
    // Cut slopes switched off on a channel that was playing when the command landed.
    QStringList cutsOffWhilePlaying;

    void SetUp() override {
        AutomationFixture::SetUp();
        processor.setCommandHook([this](const QString& command, SimulatedProcessorState& state) {
            // Matches command 2 setting field 1 or 3 to OFF: "[2][0][1][OFF]" gives channel 0, and
            // it is recorded if that channel isn't muted at that moment. A channel muted
            // afterwards would look the same at the end.
            static const QRegularExpression cutOff(QStringLiteral("\\A\\[2\\]\\[(\\d+)\\]\\[[13]\\]\\[OFF\\]\\z"));
            const auto match = cutOff.match(command);
            if (match.hasMatch() && !state.channels[size_t(match.captured(1).toInt())].muted) cutsOffWhilePlaying << command;
        });
    }
    void TearDown() override {
        // prep is null if a test ends before make. Some tests dispose of it themselves, so dispose
        // has to stand a second call.
        if (prep) prep->dispose();
    }

    void make(ChannelsByVia ways, ZeroedSettings settings = allZeroedSettings()) {
        prep = ProcessorPrepController::create(std::move(ways), controller, std::move(settings));
    }
    void startAndReview() {
        prep->startFromExistingConnection();
        clock.advance(Millis(30000));
        ASSERT_EQ(prep->step(), PrepStep::review) << prep->error().value_or("").toStdString();
    }
    void applyAll() {
        auto applying = slotOf(prep->apply());
        clock.advance(Millis(120000));
        ASSERT_TRUE(applying.isDone());
    }
    // A playing processor with something to zero on every channel and a flat equalizer.
    static SimulatedProcessorState busy(const ProcessorProfile& profile) {
        SimulatedProcessorState state = playing(profile, -60);
        for (SimulatedChannel& channel : state.channels) {
            channel.delaySamples = 96;
            channel.inverted = true;
            channel.hpfSlope = "24DBLKR";
            channel.hpfHz = 80;
            channel.lpfSlope = "12DBBTW";
        }
        return state;
    }
    // Counts from a position that the test notes before applying, so commands from connecting and
    // scanning stay out. The channel is the second field: "[999][1][1]" belongs to channel 1, and
    // a command without a number there is left out.
    QStringList writesOnChannel(qsizetype from, int channel) const {
        QStringList writes;
        static const QRegularExpression channelField(QStringLiteral("\\A\\[\\d+\\]\\[(\\d+)\\]"));
        for (const QString& command : writesSince(from)) {
            const auto match = channelField.match(command);
            if (match.hasMatch() && match.captured(1).toInt() == channel) writes << command;
        }
        return writes;
    }
};

TEST_F(Prep, DeclaredChannelsWithinTheModelAreZeroed) {
    connectTo(busy(ProcessorProfile::lumetra()));
    make({{"low", {0, 11}}, {"top", {1, 0}}});
    EXPECT_EQ(prep->step(), PrepStep::scanning);
    startAndReview();
    // Channel 0 is in both ways but counts once. 11 lies outside the model, so it is reported and
    // gets no writes. That leaves 2 channels with 6 writes each, the 12 checked below.
    EXPECT_EQ(prep->declaredChannels(), (std::set<int>{0, 1, 11}));
    EXPECT_EQ(prep->outOfRangeChannels(), std::vector<int>{11});
    std::set<int> planned;
    for (const PlannedWrite& write : prep->writes()) planned.insert(write.channel);
    EXPECT_EQ(planned, (std::set<int>{0, 1}));
    EXPECT_EQ(prep->writes().size(), 12u);
    EXPECT_EQ(prep->equalizer(), EqualizerCheck::flat);

    const auto from = processor.commands().size();
    applyAll();
    EXPECT_EQ(prep->step(), PrepStep::done);
    for (const PlannedWrite& write : prep->writes()) EXPECT_EQ(write.outcome, WriteOutcome::ok) << write.label.toStdString();
    for (int channel : {0, 1}) {
        const SimulatedChannel& held = processor.state().channels[size_t(channel)];
        EXPECT_TRUE(held.muted && held.gainTenths == 0 && held.delaySamples == 0 && !held.inverted);
        EXPECT_EQ(held.hpfSlope, "OFF");
        EXPECT_EQ(held.hpfHz, 80);
    }
    EXPECT_EQ(processor.state().channels[2], busy(ProcessorProfile::lumetra()).channels[2]);
    // The mute has to be the channel's first write, because raising the gain or removing a cut
    // before it could be heard.
    EXPECT_EQ(writesOnChannel(from, 0).first(), "[999][0][1]");
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(cutsOffWhilePlaying.isEmpty());
    EXPECT_EQ(prep->equalizerAtEnd(), EqualizerAtEnd::neutral);
}

TEST_F(Prep, AMuteThatDoesNotLandKeepsItsChannelClosed) {
    connectTo(busy(ProcessorProfile::lumetra()));
    make({{"a", {0, 1}}});
    startAndReview();
    processor.setLandingRule([](const QString& command) { return muteWriteChannel(command) != 1; });
    const auto from = processor.commands().size();
    applyAll();
    EXPECT_EQ(prep->step(), PrepStep::done);
    QStringList written;
    for (const QString& command : writesOnChannel(from, 1)) written << command;
    written.removeDuplicates();
    // Without its mute, channel 1 gets only two of its other five writes. No command 2 is among
    // them, so its cuts stay in place while it plays. Duplicates are removed because only the
    // kinds of write matter here.
    EXPECT_EQ(written, QStringList({"[999][1][1]", "[7][1][0]", "[6][1][0]"}));
    int notConfirmed = 0;
    for (const PlannedWrite& write : prep->writes())
        if (write.outcome != WriteOutcome::ok) ++notConfirmed;
    // These are the mute that didn't land and the three writes held back on channel 1; the writes
    // on channel 0 go through.
    EXPECT_EQ(notConfirmed, 4);
    EXPECT_EQ(processor.state().channels[0].gainTenths, 0);
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(cutsOffWhilePlaying.isEmpty());
}

class PrepFaults : public Prep, public ::testing::WithParamInterface<size_t> {};

TEST_P(PrepFaults, NoChannelRisesAndTheStepStillEnds) {
    connectTo(busy(ProcessorProfile::lumetra()));
    make({{"a", {3, 4, 5}}});
    startAndReview();
    // The fault starts after the review, so the scan is undisturbed and only the writes meet it.
    linkFaults()[GetParam()].second(processor);
    applyAll();
    EXPECT_EQ(prep->step(), PrepStep::done);
    // Each write needs an outcome, though not necessarily ok: the preparation has to end even when
    // writes go wrong.
    for (const PlannedWrite& write : prep->writes()) EXPECT_TRUE(write.outcome.has_value());
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(cutsOffWhilePlaying.isEmpty()) << cutsOffWhilePlaying.join(' ').toStdString();
}

// The values are positions in linkFaults(), so a fault added there runs only once its position is
// listed here.
INSTANTIATE_TEST_SUITE_P(Faults, PrepFaults, ::testing::Values(0u, 1u, 2u));

TEST_F(Prep, WaitsForTheProcessorThenReviews) {
    processor.setState(busy(ProcessorProfile::lumetra()));
    make({{"a", {2}}}, keepingTheGain(allZeroedSettings()));
    prep->startFromExistingConnection();
    EXPECT_EQ(prep->step(), PrepStep::connecting);
    EXPECT_TRUE(prep->waitingForConnection());
    // Before a processor is connected, channel 2 counts as out of range; it leaves this list once
    // the model is known.
    EXPECT_EQ(prep->outOfRangeChannels(), std::vector<int>{2});
    EXPECT_TRUE(prep->writes().empty());
    auto applying = slotOf(prep->apply());
    EXPECT_TRUE(applying.isDone());
    EXPECT_EQ(prep->step(), PrepStep::connecting);

    auto connecting = slotOf(controller->connect(lumetra));
    clock.advance(Millis(30000));
    EXPECT_FALSE(prep->waitingForConnection());
    EXPECT_EQ(prep->step(), PrepStep::review);
    EXPECT_TRUE(prep->outOfRangeChannels().empty());
    for (const PlannedWrite& write : prep->writes()) EXPECT_NE(write.label, "Gain");
    // The six settings of one channel less the gain.
    EXPECT_EQ(prep->writes().size(), 5u);
}

TEST_F(Prep, AProcessorInItsErrorStepEndsThePreparation) {
    processor.changeState([](SimulatedProcessorState& state) { state.channels[2].lpfSlope = "12DB"; });
    auto connecting = slotOf(controller->connect(lumetra));
    clock.advance(Millis(30000));
    ASSERT_EQ(controller->step(), DeviceControlStep::error);
    make({{"a", {0}}});
    prep->startFromExistingConnection();
    EXPECT_EQ(prep->step(), PrepStep::error);
    EXPECT_EQ(prep->error(), controller->errorText());
}

TEST_F(Prep, TheEqualizerIsCheckedAndFlattenedWhenAsked) {
    struct Case {
        const char* name;
        int band;
        bool flatten;
        bool lands;
        EqualizerCheck check;
        EqualizerAtEnd atEnd;
    };
    const std::vector<Case> cases{
        {"flat", 0, false, true, EqualizerCheck::flat, EqualizerAtEnd::neutral},
        {"curved and kept", 30, false, true, EqualizerCheck::curved, EqualizerAtEnd::keptCurved},
        {"curved and flattened", -30, true, true, EqualizerCheck::curved, EqualizerAtEnd::neutral},
        {"flattening not confirmed", -30, true, false, EqualizerCheck::curved, EqualizerAtEnd::notZeroed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor.setLandingRule({});
        SimulatedProcessorState state = busy(ProcessorProfile::lumetra());
        state.equalizer[3] = c.band;
        connectTo(state);
        make({{"a", {0}}});
        startAndReview();
        EXPECT_EQ(prep->equalizer(), c.check);
        if (c.flatten) prep->alsoZeroEqualizer();
        // With the [202] commands lost, the curve stays. The result is then notZeroed, which tells
        // a failed attempt apart from keptCurved, where flattening wasn't asked for.
        if (!c.lands) processor.setLandingRule([](const QString& command) { return !command.startsWith("[202]"); });
        applyAll();
        EXPECT_EQ(prep->step(), PrepStep::done);
        EXPECT_EQ(prep->equalizerAtEnd(), c.atEnd);
        EXPECT_EQ(prep->equalizerWrite().has_value(), c.flatten);
        EXPECT_FALSE(prep->zeroingEqualizer());
        prep->dispose();
    }

    processor.setLandingRule({});
    connectTo(busy(ProcessorProfile::lumetra()));
    make({{"a", {0}}});
    startAndReview();
    prep->alsoZeroEqualizer();
    auto refreshing = slotOf(prep->refresh());
    clock.advance(Millis(30000));
    // A new scan drops the request to flatten, so it has to be made again after the new review.
    EXPECT_FALSE(prep->zeroEqualizerAsked());
    prep->dispose();

    connectTo(busy(ProcessorProfile::corvane()));
    make({{"a", {0}}});
    startAndReview();
    EXPECT_EQ(prep->equalizer(), EqualizerCheck::absent);
}

TEST_F(Prep, DisposalStopsTheWritesAndTheNotifications) {
    connectTo(busy(ProcessorProfile::lumetra()));
    make({{"a", {0, 1}}});
    startAndReview();
    QSignalSpy notified(prep.get(), &ProcessorPrepController::changed);
    auto applying = slotOf(prep->apply());
    clock.advance(Millis(300));
    ASSERT_EQ(prep->step(), PrepStep::applying);
    prep->dispose();
    const auto notifiedAtDispose = notified.count();
    const auto from = processor.commands().size();
    clock.advance(Millis(60000));
    EXPECT_TRUE(applying.isDone());
    // One write may still follow, since a command can already be under way when dispose is called.
    EXPECT_LE(writesSince(from).size(), 1);
    EXPECT_EQ(notified.count(), notifiedAtDispose);
    // Disposal freezes the state: the step doesn't move to done or error, and the last write stays
    // without an outcome.
    EXPECT_EQ(prep->step(), PrepStep::applying);
    EXPECT_FALSE(prep->writes().back().outcome.has_value());
}

}  // namespace
}  // namespace quorvalen::testing
