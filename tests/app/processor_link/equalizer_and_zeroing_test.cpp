/*
 * Drives a device controller against a simulated processor on a virtual clock, and checks the
 * commands that reach the processor as well as the outcomes the controller reports. Tests prepare
 * the processor's state first, then connect, start an asynchronous call and let the clock run
 * until its slot holds a result. The command log keeps growing from the connect onwards, so tests
 * that look at one call note its size beforehand and compare only what follows. Equalizer bands,
 * channel gains and the master are held in tenths, so 30 in the state matches a gain of 3.0. The
 * last two tests cover a full read that never closes and the controller's own search.
 */
#include "controller_fixture.h"
#include "support/log_capture.h"
#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen::testing {
namespace {

class Equalizer : public ControllerFixture {
protected:
    void SetUp() override {
        // The inherited set-up runs first, so the neutral Lumetra state set next is the one these
        // tests start from.
        WatchedFixture::SetUp();
        processor.setState(SimulatedProcessorState::neutral(ProcessorProfile::lumetra()));
    }
    // The gtest assertion in this helper returns only from the helper: a failed read marks the
    // test as failed, but the calling test body still goes on.
    void readEqualizer() {
        connectController();
        ASSERT_TRUE(finish(slotOf(controller->readInputEqualizer())));
    }
    // Filters the whole command log, from the connect onwards, and keeps the sending order, so a
    // comparison also proves which band was written first.
    QStringList bandWrites() const {
        QStringList writes;
        for (const QString& command : processor.commands())
            if (command.startsWith("[202]")) writes << command;
        return writes;
    }
};

// Band 2 is already at 0 in the neutral state. The call reads the processor once, finds the value
// in place and ends without a [202] command.
TEST_F(Equalizer, ABandAlreadyAtTheValueCostsOneReadAndNoWrite) {
    readEqualizer();
    const auto before = processor.commands().size();
    EXPECT_EQ(finish(slotOf(controller->setInputEqualizerGain(2, 0.0))), InputEqualizerWrite::alreadyThere);
    EXPECT_EQ(processor.commands().mid(before), QStringList({"a;"}));
}

// The first step goes out at once as 001. Steps 2 to 9 are each replaced by a newer value before
// they are sent, and only the last, 010, follows. The replaced calls still finish, as superseded,
// so no caller is left waiting.
TEST_F(Equalizer, TenQuickStepsCollapseToTheFirstAndTheLast) {
    readEqualizer();
    std::vector<AsyncSlot<InputEqualizerWrite>> steps;
    for (int step = 1; step <= 10; ++step) steps.push_back(slotOf(controller->setInputEqualizerGain(3, step / 10.0)));
    // The clock has not moved yet, but the pending value is already that of the newest step: 1.0
    // is held as 10.
    EXPECT_EQ(controller->inputEqualizerOnTheWay().at(3), 10);
    clock.advance(Millis(60000));
    EXPECT_EQ(steps.front().result(), InputEqualizerWrite::confirmed);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(steps[size_t(i)].result(), InputEqualizerWrite::superseded);
    EXPECT_EQ(steps.back().result(), InputEqualizerWrite::confirmed);
    EXPECT_EQ(bandWrites(), QStringList({"[202][-1][F3][001]", "[202][-1][F3][010]"}));
    EXPECT_EQ(processor.state().equalizer[3], 10);
    EXPECT_TRUE(controller->inputEqualizerOnTheWay().empty());
}

// Plays a processor on which a write to band 4 lands on band 5. The controller has to notice the
// foreign change, undo it and then stop writing.
TEST_F(Equalizer, WritingOneBandThatMovesAnotherIsGivenBackAndStopsWriting) {
    readEqualizer();
    // Writing 3.0 to band 4 leaves 30 on band 5. The second branch reacts to the controller
    // writing band 4 back to 0 and clears band 5 too, which is what lets the finding report
    // givenBack as true.
    processor.setCommandHook([](const QString& command, SimulatedProcessorState& state) {
        if (command == "[202][-1][F4][030]") {
            state.equalizer[4] = 0;
            state.equalizer[5] = 30;
        } else if (command == "[202][-1][F4][000]") {
            state.equalizer[5] = 0;
        }
    });
    LogCapture log;
    EXPECT_EQ(finish(slotOf(controller->setInputEqualizerGain(4, 3.0))), InputEqualizerWrite::changedSomethingElse);
    ASSERT_TRUE(controller->inputEqualizerFinding());
    const auto& finding = *controller->inputEqualizerFinding();
    // Only band 5 counts as a change, from 0 to 30; the band that was asked for is not listed.
    ASSERT_EQ(finding.changes.size(), 1u);
    EXPECT_EQ(finding.changes.at(5).after, 30);
    EXPECT_EQ(finding.changes.at(5).before, 0);
    EXPECT_EQ(finding.givenBack, true);
    EXPECT_EQ(log.startingWith("device_input_equalizer_finding: ").size(), 1);
    // Band 1 had no part in the finding, yet its write is refused too: the stop holds for the
    // equalizer, not just for band 4.
    EXPECT_EQ(finish(slotOf(controller->setInputEqualizerGain(1, 1.0))), InputEqualizerWrite::refused);
}

TEST_F(Equalizer, ApplyRefusesBadTablesAndWritesAGoodOneBackToBack) {
    readEqualizer();
    const int bands = int(controller->inputEqualizerGains()->size());
    // A table must have exactly one gain per band; this one has one too many.
    EXPECT_EQ(finish(slotOf(controller->applyInputEqualizer(std::vector<int>(size_t(bands + 1), 0)))),
              InputEqualizerApply::refused);
    std::vector<int> table(size_t(bands), 0);
    // 121 stands for 12.1 and makes the whole table refused, although the other gains are 0.
    table[0] = 121;
    EXPECT_EQ(finish(slotOf(controller->applyInputEqualizer(table))), InputEqualizerApply::refused);
    // Both refusals come before anything is written, so a bad table cannot be half applied.
    EXPECT_TRUE(bandWrites().isEmpty());
    table[0] = 20;
    table[2] = -35;
    const auto reads = processor.commands().count("a;");
    EXPECT_EQ(finish(slotOf(controller->applyInputEqualizer(table))), InputEqualizerApply::applied);
    // Only the two bands that differ from the processor are written, in band order; the bands
    // already at 0 are skipped.
    EXPECT_EQ(bandWrites(), QStringList({"[202][-1][F0][020]", "[202][-1][F2][-035]"}));
    EXPECT_EQ(processor.commands().count("a;") - reads, 2);
}

TEST_F(Equalizer, ZeroAllBringsEveryBandToZero) {
    processor.changeState([](SimulatedProcessorState& state) {
        state.equalizer[0] = 40;
        state.equalizer[6] = -20;
    });
    readEqualizer();
    EXPECT_EQ(finish(slotOf(controller->zeroInputEqualizer())), InputEqualizerWrite::confirmed);
    // Goes over the processor's own bands, not the controller's copy, so the bands that were at 0
    // before must have stayed there.
    for (int gain : processor.state().equalizer) EXPECT_EQ(gain, 0);
    EXPECT_FALSE(controller->isZeroingInputEqualizer());
}

// Adds a permission callback that agrees each time and counts how often it was asked. Through
// onCheck a test can change the processor at a chosen check; the numbers start at 1.
class Zeroing : public Equalizer {
protected:
    int checks = 0;
    // The default does nothing but must be there, because calling an empty std::function throws.
    std::function<void(int)> onCheck = [](int) {};
    DeviceControlController::MaySend mayContinue() {
        return [this]() -> QCoro::Task<bool> {
            onCheck(++checks);
            co_return true;
        };
    }
};

TEST_F(Zeroing, AProcessorAtZeroIsReadOnceAndNothingIsWritten) {
    connectController();
    const auto before = processor.commands().size();
    const ProcessorZeroing result = finish(slotOf(controller->zeroProcessor(mayContinue())));
    EXPECT_EQ(processor.commands().mid(before), QStringList({"a;"}));
    EXPECT_TRUE(result.isDone());
    // With nothing to zero, the master is not touched and gets no outcome at all.
    EXPECT_FALSE(result.master.has_value());
}

// Raising channel 0 from -60 to 0 would make the output louder, so the master first goes from -400
// down to -530 and is read again before the gain is written.
TEST_F(Zeroing, TheMasterGoesDownFirstAndIsReadAgainBeforeAGainRises) {
    processor.changeState([](SimulatedProcessorState& state) {
        state.masterTenths = -400;
        state.channels[0].gainTenths = -60;
        state.channels[1].delaySamples = 96;
        state.channels[2].inverted = true;
        state.equalizer[1] = 30;
    });
    connectController();
    // Started after the state was prepared, so only changes made by the zeroing count as a rise.
    processor.startLevelWatch();
    const auto before = processor.commands().size();
    const ProcessorZeroing result = finish(slotOf(controller->zeroProcessor(mayContinue())), Millis(120000));
    const QStringList sent = processor.commands().mid(before);
    const auto masterAt = sent.indexOf("[100][-1][-530]");
    const auto gainAt = sent.indexOf("[100][0][0]");
    ASSERT_GE(masterAt, 0);
    // Besides the order, this makes gainAt at least 1, so the index gainAt - 1 below is valid.
    ASSERT_GT(gainAt, masterAt);
    EXPECT_EQ(sent[gainAt - 1], "X;");
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(result.master, MasterZeroing::lowered);
    EXPECT_TRUE(controller->isMasterDownFromZeroing());
    // Compares the whole state: gain, delay, inversion and equalizer are back to neutral, and the
    // master alone stays at -530, since zeroing does not raise it again.
    EXPECT_EQ(processor.state(), [] {
        auto state = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
        state.masterTenths = -530;
        return state;
    }());
}

TEST_F(Zeroing, AMasterReReadThatFailsMeansRoseAndNoGainIsRaised) {
    processor.changeState([](SimulatedProcessorState& state) {
        state.masterTenths = -400;
        state.channels[0].gainTenths = -60;
    });
    connectController();
    processor.startLevelWatch();
    // From the second check on the processor is silent, so the new reading of the master gets no
    // answer. Without proof that it is still down, the master counts as risen and the gain stays
    // at -60.
    onCheck = [this](int check) {
        if (check == 2) processor.setAnswering(false);
    };
    const ProcessorZeroing result = finish(slotOf(controller->zeroProcessor(mayContinue())), Millis(120000));
    EXPECT_FALSE(processor.commands().contains("[100][0][0]"));
    EXPECT_EQ(result.master, MasterZeroing::rose);
    EXPECT_TRUE(controller->masterNotProvenDown());
    EXPECT_FALSE(result.isDone());
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
}

// The master moves from -530 up to -520 between two checks. Even this small rise is reported, and
// its section X is named among the changes.
TEST_F(Zeroing, AMasterThatCameBackUpIsNamedAndRose) {
    processor.changeState([](SimulatedProcessorState& state) {
        state.masterTenths = -400;
        state.channels[0].gainTenths = 30;
    });
    connectController();
    onCheck = [this](int check) {
        if (check == 2) processor.changeState([](SimulatedProcessorState& state) { state.masterTenths = -520; });
    };
    const ProcessorZeroing result = finish(slotOf(controller->zeroProcessor(mayContinue())), Millis(120000));
    EXPECT_EQ(result.master, MasterZeroing::rose);
    EXPECT_TRUE(result.changedSections.contains("X"));
    // This gain falls from 30 to 0, which cannot make the output louder, so it is zeroed even
    // though the master rose.
    EXPECT_EQ(result.outputs.at(0), OutputZeroing::zeroed);
}

TEST_F(Zeroing, ACheckThatTurnsFalseStopsFurtherWrites) {
    processor.changeState([](SimulatedProcessorState& state) {
        // The master is already at -530, so no lowering is needed and the gains are the first
        // thing to write.
        state.masterTenths = -530;
        for (auto& channel : state.channels) channel.gainTenths = 20;
    });
    connectController();
    bool allowed = true;
    auto check = [&]() -> QCoro::Task<bool> { co_return allowed; };
    int gainWrites = 0;
    central->peripheral(id).onWrite = [&](const QByteArray& written) {
        // Counts channel gain writes only, as [100][-1] is the master. The increment stands last
        // in the condition, so other commands do not count, and permission ends while the second
        // gain write arrives.
        if (written.startsWith("[100][") && !written.startsWith("[100][-1]") && ++gainWrites == 2) allowed = false;
    };
    const ProcessorZeroing result = finish(slotOf(controller->zeroProcessor(check)), Millis(120000));
    EXPECT_EQ(gainWrites, 2);
    EXPECT_EQ(result.master, MasterZeroing::atMinimumAlready);
    EXPECT_EQ(result.outputs.at(0), OutputZeroing::zeroed);
    // Zeroing stopped before this output was proven to be at zero, so it is reported as
    // notConfirmed and the result as a whole is not done.
    EXPECT_EQ(result.outputs.at(5), OutputZeroing::notConfirmed);
    EXPECT_FALSE(result.isDone());
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST_F(Equalizer, AFullReadWithoutItsCloseRenewsTheLinkOnceThenGivesUp) {
    connectController();
    // Switched off only after connecting, so the connect itself is not disturbed.
    processor.setFullReadEndMark(false);
    const int connects = central->connectCalls();
    LogCapture log;
    EXPECT_FALSE(finish(slotOf(controller->readInputEqualizer())));
    // Exactly one reconnect: the second read lacks its close as well, and the controller then
    // gives up instead of trying again.
    EXPECT_EQ(central->connectCalls(), connects + 1);
    EXPECT_EQ(controller->inputEqualizerReading(), InputEqualizerReading::unreadable);
    EXPECT_EQ(log.startingWith("device_input_equalizer_reconnected: ").size(), 1);
    EXPECT_TRUE(log.contains("came back without its close again"));
}

using OwnSearch = ControllerFixture;

// Runs three searches in a row: one without results, one with results, and one that cannot start.
TEST_F(OwnSearch, EndsInNothingFoundOrInTheFailureText) {
    controller->startScan();
    EXPECT_EQ(controller->step(), DeviceControlStep::scanning);
    clock.advance(Millis(15000));
    EXPECT_EQ(controller->step(), DeviceControlStep::nothingFound);

    controller->startScan();
    central->setScanResults({FakeBleCentral::advertisement("a", "unknown", -30),
                             FakeBleCentral::advertisement(id, "Nimbra Lumetra", -70)});
    ASSERT_EQ(controller->found().size(), 2);
    // The Lumetra comes first at -70 although the unknown device is stronger at -30: a known
    // profile outranks signal strength.
    EXPECT_EQ(controller->found().first().remoteId, id);
    clock.advance(Millis(15000));
    // The fifteen seconds are over, but because devices were found the step does not turn into
    // nothingFound.
    EXPECT_EQ(controller->step(), DeviceControlStep::scanning);

    central->scanStartFailure = platform::BleError(platform::BleErrorCode::operationFailed, "Permission denied");
    controller->startScan();
    EXPECT_EQ(controller->step(), DeviceControlStep::error);
    EXPECT_EQ(controller->scanFailure(), ProcessorLinkErrorKind::permissionDenied);
    // The failed search has also cleared the two devices found by the one before.
    EXPECT_TRUE(controller->found().isEmpty());
    EXPECT_EQ(*controller->errorText(),
              "Bluetooth permission was denied. Allow Nearby devices in system settings and search again.");
}

}  // namespace
}  // namespace quorvalen::testing
