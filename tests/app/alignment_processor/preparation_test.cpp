/*
 * Checks what prepareProcessorForCapture does to a simulated processor before a measurement:
 * isolating a way, letting the declared ways play together, or flipping a way for an inversion
 * probe. The session state picks the case, largely by its way index. A refused stage ends the call
 * before anything is written, and owed zeroing and an owed alignment base are paid before the way
 * is isolated. An empty answer lets the capture start and a text stops it, while problems, the
 * preparation note and the isolated way are kept on the side.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

const QString kNotAloneTail = QString::fromUtf8(
    " is alone on the processor — the measurement did not start, so it does not measure with another way playing. "
    "Check the connection and tap Measure again.");
const QString kFlipNotDone = QString::fromUtf8(
    "Could not flip the way on the processor — without it the second measurement would come out identical to the "
    "first and there would be nothing to compare. Check the connection to the device and tap Measure again.");
const QString kPolarityNotRestored = QString::fromUtf8(
    "Could not restore the polarity on the processor — nothing was measured. Check the connection to the device and "
    "tap Measure again.");

// Three ways: channels {0, 1}, {2, 3} and {4}; the client's system plays every channel at -6 dB, master -20 dB.
class Preparation : public ProcessorSideFixture {
protected:
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        session.open("s-1");
        declare({{0, 1}, {2, 3}, {4}});
    }

    // Ways are named by position, so at most three can be declared; an empty list makes a way
    // without channels.
    void declare(const std::vector<QList<int>>& channels) {
        QList<AiViaConfig> vias;
        const QStringList ids{"woofer", "mid", "tweeter"};
        for (size_t i = 0; i < channels.size(); ++i) vias.append({ids[int(i)], ids[int(i)], {}, channels[i]});
        session.state = session.state.copyWith({.vias = vias});
    }
    void isolating(int viaIndex) { session.state = session.state.copyWith({.viaIndex = viaIndex}); }
    void summing() {
        // The index one past the last way selects the sum, so this must come after declare, which
        // changes the number of ways.
        session.state = session.state.copyWith(
            {.measurementPurpose = QString("set_c"), .viaIndex = int(session.state.vias.size())});
    }
    void probing(ProbeTake take) {
        session.state.provesByInversion = true;
        // The take follows from the way index: 0 for the reference, 1 for the flipped one, which
        // concerns the second way.
        session.state = session.state.copyWith({.viaIndex = take == ProbeTake::reference ? 0 : 1});
    }

    std::optional<QString> prepare(std::shared_ptr<const CaptureOperation> operation = {}) {
        return finish(slotOf(side->prepareProcessorForCapture(operation)));
    }
    std::set<int> muted() const {
        std::set<int> channels;
        for (size_t i = 0; i < processor.state().channels.size(); ++i)
            if (processor.state().channels[i].muted) channels.insert(int(i));
        return channels;
    }
    QStringList polarityWritesSince(qsizetype from) const {
        QStringList writes;
        for (const QString& command : writesSince(from))
            if (command.startsWith("[6]")) writes << command;
        return writes;
    }
};

TEST_F(Preparation, AnIsolatedWayPlaysAloneAndAnAlreadyIsolatedOneWritesNothing) {
    connectTo(playing(ProcessorProfile::lumetra()));
    isolating(1);
    session.state = session.state.copyWith({.errorMessage = QString("earlier refusal")});
    EXPECT_EQ(prepare(), std::nullopt);
    // Channels 2 and 3 are the way mid; the other eight of ten are muted, including 5 to 9, which
    // no way declares.
    EXPECT_EQ(muted(), (std::set<int>{0, 1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(side->isolatedViaId(), "mid");
    EXPECT_FALSE(session.state.errorMessage) << "a shown refusal goes once the way is alone";
    EXPECT_FALSE(side->notes().problemOf("isolate Way 2"));
    EXPECT_FALSE(side->notes().automationBusyText());

    // The mutes could have been changed on the device meanwhile, so they are read again, but
    // matching ones are not written.
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_TRUE(processor.commands().mid(from).size() > 0) << "the mutes are read again";
    EXPECT_TRUE(writesSince(from).isEmpty());
    EXPECT_EQ(side->isolatedViaId(), "mid");
}

TEST_F(Preparation, AnUnconfirmedMuteOfAnIsolationStopsTheCapture) {
    connectTo(playing(ProcessorProfile::lumetra()));
    isolating(1);
    // Ten channels less the two of Way 2 leave eight mutes; channel 4 is the one lost.
    processor.setLandingRule([](const QString& command) { return muteWriteChannel(command) != 4; });
    EXPECT_EQ(prepare(), "Could not confirm that Way 2" + kNotAloneTail);
    EXPECT_EQ(side->notes().problemOf("isolate Way 2"), "isolate Way 2: 1 of 8 did not confirm");
    EXPECT_FALSE(side->isolatedViaId());
    EXPECT_FALSE(side->notes().automationBusyText());
}

TEST_F(Preparation, AWayWithoutChannelsIsIsolatedByMutingTheOthersOnly) {
    connectTo(playing(ProcessorProfile::lumetra()));
    declare({{0, 1}, {2, 3}, {}});
    isolating(2);
    EXPECT_EQ(prepare(), std::nullopt);
    // Muting stops at channels 0 to 3. One of the others could carry Way 3, so they are left alone
    // and the user is asked to check.
    EXPECT_EQ(muted(), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(side->eliminatedViaId(), "tweeter");
    EXPECT_FALSE(side->isolatedViaId());
    EXPECT_EQ(side->notes().preparationNote(),
              QString::fromUtf8("The other ways are muted; Way 3 has no declared channel and the app does not touch "
                                "it. Confirm it is playing on the processor."));

    // Way 2 now lacks channels too and cannot be muted, so Way 3 cannot be singled out by muting
    // the others; the call ends before any command.
    declare({{0, 1}, {}, {}});
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), "There is no way to mute all the other ways to measure Way 3: other ways lack declared "
                         "channels. Declare the channels in the setup, or disconnect the processor and isolate by hand.");
    EXPECT_TRUE(processor.commands().mid(from).isEmpty());
    EXPECT_FALSE(side->eliminatedViaId()) << "forgotten at the start of every preparation";
}

TEST_F(Preparation, TheSumLetsTheDeclaredWaysPlayAndNamesTheOnesLeftToTheUser) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    // Every channel starts muted, so the unmuting of 0 to 3 has to be done by the preparation
    // itself.
    for (SimulatedChannel& channel : state.channels) channel.muted = true;
    connectTo(state);
    declare({{0, 1}, {2, 3}, {}});
    summing();
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_EQ(muted(), (std::set<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(side->summedOnAirClean());
    EXPECT_EQ(side->notes().preparationNote(),
              QString::fromUtf8("No declared channel: Way 3. The app does not turn these ways on in the sum — turn "
                                "them on by hand on the processor before measuring."));
    EXPECT_EQ(session.flips, 0);
}

TEST_F(Preparation, TheSumOfAFinalInversionCheckEndsWithItsFlip) {
    connectTo(playing(ProcessorProfile::lumetra()));
    summing();
    session.finalInversion = true;
    session.flipAnswer = QString("flip refused");
    // Channel 9 belongs to no way, yet its lost mute makes the sum unclean, and the flip is not
    // attempted.
    processor.setLandingRule([](const QString& command) { return muteWriteChannel(command) != 9; });
    EXPECT_EQ(prepare(), kFlipNotDone) << "an unclean release does not flip";
    EXPECT_EQ(session.flips, 0);
    EXPECT_FALSE(side->summedOnAirClean());

    processor.setLandingRule({});
    // The flip comes last and its refusal becomes the answer, while the sum itself still counts as
    // clean.
    EXPECT_EQ(prepare(), "flip refused");
    EXPECT_EQ(session.flips, 1);
    EXPECT_TRUE(side->summedOnAirClean());
}

TEST_F(Preparation, TheFlippedTakeInvertsTheSecondWayAfterPuttingEarlierFlipsBack) {
    connectTo(playing(ProcessorProfile::lumetra()));
    probing(ProbeTake::reference);
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_TRUE(side->summedOnAirClean());
    EXPECT_TRUE(side->probePolarityRecord().empty());

    probing(ProbeTake::flipped);
    auto from = processor.commands().size();
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_EQ(polarityWritesSince(from), QStringList({"[6][2][1]", "[6][3][1]"}));
    // The record maps each channel to its polarity before the flip, false for both, which is what
    // a write-back sends.
    EXPECT_EQ(side->probePolarityRecord(), (AlignmentAutomation::PolarityRecord{{2, false}, {3, false}}));
    EXPECT_EQ(side->probePolaritySessionId(), "s-1");

    from = processor.commands().size();
    EXPECT_EQ(prepare(), std::nullopt) << "the take measured again";
    // Both channels go back to the recorded 0 before the flip writes 1, so the repeated take
    // starts from the same polarity as the first.
    EXPECT_EQ(polarityWritesSince(from), QStringList({"[6][2][0]", "[6][3][0]", "[6][2][1]", "[6][3][1]"}));
}

TEST_F(Preparation, AFlipThatDoesNotAllConfirmIsWrittenBackAndStopsTheCapture) {
    connectTo(playing(ProcessorProfile::lumetra()));
    probing(ProbeTake::flipped);
    // Channel 3 loses its flip while channel 2 takes it. A way flipped by half gives no usable
    // comparison, so channel 2 has to be turned back too.
    processor.setLandingRule([](const QString& command) { return command != "[6][3][1]"; });
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), kFlipNotDone);
    EXPECT_EQ(side->notes().problemOf("invert Way 2"), "invert Way 2: 1 of 2 did not confirm");
    // Channel 3 is written back although its flip was not confirmed, because an unconfirmed write
    // may still have landed.
    EXPECT_EQ(polarityWritesSince(from),
              QStringList({"[6][2][1]", "[6][3][1]", "[6][3][1]", "[6][3][1]", "[6][2][0]", "[6][3][0]"}))
        << "three tries of the flip, then the record written back";
    EXPECT_TRUE(side->probePolarityRecord().empty());
    EXPECT_FALSE(processor.state().channels[2].inverted);
}

TEST_F(Preparation, AProbeWithoutAnyDeclaredChannelLeavesTheInversionToTheUser) {
    connectTo(playing(ProcessorProfile::lumetra()));
    declare({{}, {}});
    probing(ProbeTake::flipped);
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_TRUE(writesSince(from).isEmpty());
    EXPECT_EQ(side->notes().preparationNote(),
              QString::fromUtf8("No via has a declared channel — invert Way 2 by hand before the second sweep."));

    declare({{0}, {}});
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_EQ(side->notes().preparationNote(),
              QString::fromUtf8("No declared channel: Way 2. The app neither turns on nor flips these ways — turn "
                                "them on by hand before each sweep and flip their polarity by hand on the second."));
}

TEST_F(Preparation, WithoutAProcessorTheUserPreparesByHand) {
    probing(ProbeTake::flipped);
    // Without a processor the note carries the instruction and the capture may start; the
    // reference take below asks for nothing.
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_EQ(side->notes().preparationNote(),
              "Invert the polarity of Way 2 on the processor and measure again. Change nothing else.");
    probing(ProbeTake::reference);
    EXPECT_EQ(prepare(), std::nullopt);
    EXPECT_FALSE(side->notes().preparationNote());

    *side->startProbeRecord() = {{2, false}};
    EXPECT_EQ(prepare(), kPolarityNotRestored) << "this session's probe flip is still on the processor";
    session.state = session.state.copyWith({.engineKind = AlignmentEngineKind::sweep});
    EXPECT_EQ(prepare(), std::nullopt) << "the sweep engine gives it back by itself";
}

TEST_F(Preparation, ARefusedStageStopsTheCaptureBeforeAnyWrite) {
    connectTo(playing(ProcessorProfile::lumetra()));
    isolating(0);
    const Json unknownKind = Json::parse(R"({"kind": "proposal", "decisions": [{"point_index": 0, "chosen": {
        "low_via_id": "woofer", "high_via_id": "mid", "fc_hz": {"realizable": 2000}, "filter_kind": "LR-24"}}]})");
    // Approving a proposal with a filter kind that is not accepted leaves a refusal on the side,
    // which the later preparation checks.
    finish(slotOf(side->applyApprovedStage(approval(2, unknownKind))));
    const std::optional<QString> refusal = side->refusedStageNote();
    ASSERT_TRUE(refusal);
    // Zeroing would send writes of its own, so owing it here shows that the refusal is checked
    // before the owed work.
    side->oweZeroing();
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), "The measurement did not start. " + *refusal);
    EXPECT_TRUE(processor.commands().mid(from).isEmpty());
}

TEST_F(Preparation, OwedWorkIsPaidFirstAndNothingRisesAboveTheClientsLevels) {
    connectTo(atMaster(-200));
    // Zeroing and clearing change channel settings, so the master must first go down to -53.0 dB;
    // otherwise a channel could rise above the client's level on the way.
    side->oweZeroing();
    side->setAlignmentBase(AlignmentBase::owed);
    isolating(0);
    const auto from = processor.commands().size();
    EXPECT_EQ(prepare(), std::nullopt);
    const QStringList writes = writesSince(from);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.front(), "[100][-1][-530]") << "the master goes down before any channel";
    EXPECT_FALSE(side->zeroingOwed());
    EXPECT_EQ(side->alignmentBase(), AlignmentBase::confirmed);
    EXPECT_EQ(side->isolatedViaId(), "woofer");

    // The same processor goes on through sum, probe and whole system, so the check for a risen
    // level at the end also covers the changes between them.
    summing();
    EXPECT_EQ(prepare(), std::nullopt);
    probing(ProbeTake::flipped);
    EXPECT_EQ(prepare(), std::nullopt);
    // Putting the whole system on air also writes the probe flip back, which empties the record.
    EXPECT_TRUE(finish(slotOf(side->putWholeSystemOnAir(automation, {}))));
    EXPECT_TRUE(side->probePolarityRecord().empty());
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
}

class PreparationUnderLinkFaults : public Preparation, public ::testing::WithParamInterface<size_t> {};

// An isolation that answers none has the way alone on the processor.
TEST_P(PreparationUnderLinkFaults, AWayIsNeverMeasuredWithAnotherPlaying) {
    connectTo(playing(ProcessorProfile::lumetra()));
    isolating(1);
    // Set after connecting, so the fault meets the preparation and not the connection.
    linkFaults()[GetParam()].second(processor);
    const std::optional<QString> answer = prepare();
    // Either answer is allowed under a fault. A text must leave no way marked as isolated, and no
    // text must mean that exactly channels 2 and 3 are unmuted.
    if (answer) {
        EXPECT_EQ(*answer, "Could not confirm that Way 2" + kNotAloneTail);
        EXPECT_FALSE(side->isolatedViaId());
    } else {
        EXPECT_EQ(muted(), (std::set<int>{0, 1, 4, 5, 6, 7, 8, 9}));
    }
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
    EXPECT_FALSE(side->notes().automationBusyText());
}

// The range stops before the size, so it covers the indexes 0 to size minus one, and a fault added
// to linkFaults() gets its own test.
INSTANTIATE_TEST_SUITE_P(Faults, PreparationUnderLinkFaults, ::testing::Range<size_t>(0, linkFaults().size()),
                         [](const auto& info) { return std::string("fault") + std::to_string(info.param); });

TEST_F(Preparation, ACancelledCaptureStopsAtTheNextCheckAndReleasesItsBusyText) {
    connectTo(playing(ProcessorProfile::lumetra()));
    probing(ProbeTake::flipped);
    auto operation = std::make_shared<CaptureOperation>();
    auto preparing = slotOf(side->prepareProcessorForCapture(operation));
    // The busy text shows that the preparation has begun and is waiting, so the cancel reaches it
    // in the middle.
    EXPECT_TRUE(side->notes().automationBusyText());
    operation->cancel();
    clock.advance(Millis(30000));
    ASSERT_TRUE(preparing.isDone());
    EXPECT_THROW(preparing.result(), CaptureCancelled);
    EXPECT_FALSE(side->notes().automationBusyText());
    // Wherever the cancel took hold, the second way must not be left inverted.
    EXPECT_FALSE(processor.state().channels[2].inverted);
}

}  // namespace
}  // namespace quorvalen::testing
