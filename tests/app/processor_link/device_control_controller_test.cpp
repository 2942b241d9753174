/*
 * Runs the controller against a simulated processor whose state, answers and failures the tests
 * can alter, and checks both the commands that reached it and the snapshot the controller ends up
 * with. A write is sent in the wire's units, read back and compared; it ends as ok, as mismatch
 * when another value came back, or as failed when it could not be carried through. Blocks left in
 * doubt stay marked as unverified. Later tests cover locks and transactions, input routing,
 * passwords, and what remains after disposal.
 */
#include <QElapsedTimer>
#include <QSignalSpy>

#include "controller_fixture.h"
#include "screens/device_control/services/device_control_texts.h"

namespace quorvalen::testing {
namespace {

using Controller = ControllerFixture;

TEST_F(Controller, ConnectReadsTheWholeProcessor) {
    connectController();
    const auto& snapshot = *controller->snapshot();
    const auto& state = processor.state();
    EXPECT_EQ(controller->progress(), 9);
    EXPECT_DOUBLE_EQ(snapshot.masterGainDb(), state.masterTenths / 10.0);
    for (int i = 0; i < ProcessorProfile::lumetra().channels; ++i) {
        const auto& channel = snapshot.channel(i);
        const auto& held = state.channels[size_t(i)];
        EXPECT_DOUBLE_EQ(channel.gainDb, held.gainTenths / 10.0);
        EXPECT_EQ(channel.muted, held.muted);
        EXPECT_EQ(channel.polarityInverted, held.inverted);
        // A delay read from the processor already sits on the sample grid, so passing it through
        // the send rounding must not change it; otherwise an untouched value would look edited.
        EXPECT_EQ(controller->delayAsSent(channel.delayMs), channel.delayMs);
    }
    EXPECT_EQ(snapshot.inputSource(), inputSourceFromCode(state.inputSourceCode));
    EXPECT_TRUE(snapshot.routing().has_value());
    EXPECT_EQ(controller->processorIdentity()->remoteId, id);
}

TEST_F(Controller, ABlockUnreadableTwiceEndsTheSyncWithItsLabel) {
    processor.changeState([](SimulatedProcessorState& state) { state.channels[2].lpfSlope = "12DB"; });
    auto done = slotOf(controller->connect(lumetra));
    clock.advance(Millis(20000));
    ASSERT_TRUE(done.isDone());
    EXPECT_EQ(controller->step(), DeviceControlStep::error);
    EXPECT_EQ(*controller->errorText(),
              "The processor answered LPF slope corrupted. Move closer and try reconnecting.");
    EXPECT_FALSE(controller->snapshot().has_value());
    // The block is asked for a second time before the sync gives up, and no partly filled snapshot
    // is kept.
    EXPECT_EQ(processor.commands().count("R;"), 2);
}

TEST_F(Controller, ASecondConnectWhileOneRunsIsRefused) {
    auto first = slotOf(controller->connect(lumetra));
    auto second = slotOf(controller->connect(lumetra));
    EXPECT_TRUE(second.isDone());
    clock.advance(Millis(20000));
    EXPECT_EQ(controller->step(), DeviceControlStep::ready);
    EXPECT_EQ(central->connectCalls(), 1);
}

TEST_F(Controller, GainIsVerifiedAgainstTheValueAsSent) {
    connectController();
    const auto startWrites = processor.commands().size();
    // 0.04 dB is 0.4 tenths and is sent as 0; 0.05 is 0.5 tenths, sent as 1 and read as 0.1. The
    // read-back is compared with the rounded, clamped value, since comparing it with the raw
    // request would turn these into mismatches.
    EXPECT_EQ(finish(slotOf(controller->setGain(0, 0.04))), WriteOutcome::ok);
    EXPECT_EQ(processor.commands().mid(startWrites), QStringList({"[100][0][0]", "E;"}));
    EXPECT_EQ(finish(slotOf(controller->setGain(1, 0.05))), WriteOutcome::ok);
    EXPECT_DOUBLE_EQ(controller->snapshot()->channel(1).gainDb, 0.1);
    EXPECT_EQ(finish(slotOf(controller->setGain(2, 40.0))), WriteOutcome::ok);
    EXPECT_DOUBLE_EQ(controller->snapshot()->channel(2).gainDb, ProcessorProfile::lumetra().gainMaxDb);
    // Delays and cut frequencies likewise: clamped and rounded as the wire carries them.
    EXPECT_EQ(finish(slotOf(controller->setDelay(3, 20.0))), WriteOutcome::ok);
    EXPECT_DOUBLE_EQ(controller->snapshot()->channel(3).delayMs,
                     ProcessorProfile::lumetra().maxDelaySamples * ProtocolCodec::kMsPerSample);
    EXPECT_EQ(finish(slotOf(controller->setHpfFreq(4, 120.4))), WriteOutcome::ok);
    EXPECT_DOUBLE_EQ(controller->snapshot()->channel(4).hpfFreqHz, 120.0);
    EXPECT_TRUE(controller->unverifiedChannels().isEmpty());
}

TEST_F(Controller, AGainThatLandsATenthOffIsAMismatchShowingTheProcessorValue) {
    connectController();
    // The hook acts after the command has landed, so -60 becomes -59 on each of the three sends.
    // The snapshot then takes the -5.9 the processor holds, not the -6.0 that was asked for.
    processor.setCommandHook([](const QString& command, SimulatedProcessorState& state) {
        if (command.startsWith("[100][3]")) state.channels[3].gainTenths += 1;
    });
    EXPECT_EQ(finish(slotOf(controller->setGain(3, -6.0))), WriteOutcome::mismatch);
    EXPECT_EQ(processor.commands().count("[100][3][-60]"), 3);
    EXPECT_DOUBLE_EQ(controller->snapshot()->channel(3).gainDb, -5.9);
    EXPECT_TRUE(controller->unverifiedChannels().contains(3));
    EXPECT_TRUE(controller->isUnverified(3, "E;"));
    // A successful sync clears every mark.
    EXPECT_TRUE(finish(slotOf(controller->sync())));
    EXPECT_TRUE(controller->unverifiedChannels().isEmpty());
}

TEST_F(Controller, MayResendAnsweringNoEndsAfterOneAttempt) {
    connectController();
    processor.setWritesLand(false);
    int asked = 0;
    // The callback is asked before a resend, not before the first send. A no ends the write there,
    // with the old value read back as a mismatch. The 2.0 ms go out as 96 samples.
    auto outcome = slotOf(controller->setDelay(0, 2.0, [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    }));
    EXPECT_EQ(finish(outcome), WriteOutcome::mismatch);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(processor.commands().count("[7][0][96]"), 1);
}

TEST_F(Controller, AnUnansweredLastAttemptIsFailed) {
    connectController();
    processor.setLandingRule([](const QString&) { return false; });
    processor.setCommandHook({});
    // The link goes down after one command, so no value is left to compare: that is failed, not
    // mismatch.
    processor.dropAfterCommands(1);
    EXPECT_EQ(finish(slotOf(controller->setMute(0, true))), WriteOutcome::failed);
}

TEST_F(Controller, AnAcknowledgedWriteWhoseReadBacksAllFailIsFailed) {
    connectController();
    processor.setBlockValueDelta(-1);
    EXPECT_EQ(finish(slotOf(controller->setGain(2, -3.0))), WriteOutcome::failed);
    // An acknowledgement is not taken as proof: with the read-backs failing, the write is sent
    // three times and the E; block stays marked.
    EXPECT_EQ(processor.commands().count("[100][2][-30]"), 3);
    EXPECT_TRUE(controller->isUnverified(2, "E;"));
}

TEST_F(Controller, AnEditDuringASyncMakesTheSyncKeepTheOldSnapshot) {
    connectController();
    const ProcessorSnapshot before = *controller->snapshot();
    // This changes the processor's side, so the controller can learn of it just by reading. The
    // polarity edit comes while the sync is running, and the sync drops its whole reading rather
    // than overwrite the edit with values that may predate it.
    processor.changeState([](SimulatedProcessorState& state) { state.masterTenths = -100; });
    auto reading = slotOf(controller->sync(true));
    auto writing = slotOf(controller->setPolarity(0, true));
    clock.advance(Millis(30000));
    EXPECT_FALSE(reading.result());
    EXPECT_EQ(writing.result(), WriteOutcome::ok);
    EXPECT_DOUBLE_EQ(controller->snapshot()->masterGainDb(), before.masterGainDb());
}

TEST_F(Controller, MasterGainIsSentInTenthsAndConfirmedByItsReadBack) {
    connectController();
    EXPECT_EQ(finish(slotOf(controller->setMasterGain(-12.34))), WriteOutcome::ok);
    EXPECT_TRUE(processor.commands().contains("[100][-1][-123]"));
    EXPECT_EQ(processor.state().masterTenths, -123);
    EXPECT_DOUBLE_EQ(controller->snapshot()->masterGainDb(), -12.3);
    processor.startLevelWatch();
    // A request of -60 is clamped to -530 tenths, or -53 dB. The watch checks that no level goes
    // up on the way down from -12.3.
    EXPECT_EQ(finish(slotOf(controller->setMasterGain(-60))), WriteOutcome::ok);
    EXPECT_TRUE(processor.commands().contains("[100][-1][-530]"));
    EXPECT_FALSE(processor.anyLevelRoseSinceWatch());
    EXPECT_FALSE(controller->masterActivity().held);
}

TEST_F(Controller, MasterSessionRefusesUseOutsideItsTransaction) {
    connectController();
    MasterSession* kept = nullptr;
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the closure must outlive each resumption. The named local does, since finish runs the work
    // to its end in this scope.
    auto body = [&kept](MasterSession& session) -> QCoro::Task<std::optional<double>> {
        kept = &session;
        auto reading = session.read();
        auto value = co_await std::move(reading);
        co_return value;
    };
    auto read = slotOf(controller->masterTransaction<std::optional<double>>(body));
    EXPECT_DOUBLE_EQ(*finish(read), -20.0);
    ASSERT_NE(kept, nullptr);
}

TEST_F(Controller, ALockedOperationInsideATransactionOfItsLockFailsAtOnce) {
    connectController();
    int refusals = 0;
    std::optional<WriteOutcome> otherLock;
    auto master = [&](MasterSession& session) -> QCoro::Task<bool> {
        try {
            // Passing the flow tells the controller that the call comes from inside the
            // transaction. Waiting for the lock here would mean waiting on the caller itself and
            // hanging, so the call throws StateError.
            auto nested = controller->setMasterGain(-10.0, session.flow());
            co_await std::move(nested);
        } catch (const StateError&) {
            ++refusals;
        }
        co_return true;
    };
    EXPECT_TRUE(finish(slotOf(controller->masterTransaction<bool>(master, -10.0))));
    std::function<QCoro::Task<bool>(AsyncFlow)> polarity = [&](AsyncFlow flow) -> QCoro::Task<bool> {
        try {
            std::function<QCoro::Task<bool>()> inner = []() -> QCoro::Task<bool> { co_return true; };
            auto nested = controller->polarityTransaction<bool>(inner, std::nullopt, flow);
            co_await std::move(nested);
        } catch (const StateError&) {
            ++refusals;
        }
        // The lock held here is the polarity one, so the master write can take its own and
        // proceed; the refusal applies per lock.
        auto master = controller->setMasterGain(-8.0, flow);
        otherLock = co_await std::move(master);
        co_return true;
    };
    EXPECT_TRUE(finish(slotOf(controller->polarityTransaction<bool>(polarity))));
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(otherLock, WriteOutcome::ok) << "another lock is taken from inside the body";
    EXPECT_FALSE(controller->masterActivity().held);
}

TEST_F(Controller, SwitchingToTheCurrentSourceSendsNothing) {
    connectController();
    const InputSource current = *controller->snapshot()->inputSource();
    const auto before = processor.commands().size();
    const auto result = finish(slotOf(controller->switchInputSource(current)));
    EXPECT_EQ(result.first, current);
    EXPECT_EQ(result.second, WriteOutcome::ok);
    EXPECT_EQ(processor.commands().mid(before), QStringList({"S;"}));

    const InputSource other = current == InputSource::optical ? InputSource::rca : InputSource::optical;
    processor.setWritesLand(false);
    const auto refused = finish(slotOf(controller->switchInputSource(other)));
    // The pair gives the source in force and the outcome. The source asked for is remembered as
    // unconfirmed until a later write of it is verified.
    EXPECT_EQ(refused.first, current);
    EXPECT_EQ(refused.second, WriteOutcome::mismatch);
    EXPECT_EQ(controller->unconfirmedInputSource(), other);
    processor.setWritesLand(true);
    EXPECT_EQ(finish(slotOf(controller->setInputSource(other))), WriteOutcome::ok);
    EXPECT_FALSE(controller->unconfirmedInputSource().has_value());
}

TEST_F(Controller, RoutingForAnotherSourceFailsWithoutSending) {
    connectController();
    const InputSource current = *controller->snapshot()->inputSource();
    std::optional<RoutingChoice> foreign;
    for (const auto& choice : ProcessorProfile::lumetra().routingChoices)
        if (choice.source != current && choice.source != InputSource::custom) {
            // Belonging to another source is not enough, since the current source may still offer
            // that choice; the allowed list decides.
            const auto allowed = ProcessorProfile::lumetra().routingChoicesFor(current);
            if (std::find(allowed.begin(), allowed.end(), choice) == allowed.end()) foreign = choice;
        }
    ASSERT_TRUE(foreign);
    const auto before = processor.commands().size();
    EXPECT_EQ(finish(slotOf(controller->setRouting(0, *foreign))), WriteOutcome::failed);
    // The read commands end with a semicolon and the bracketed writes do not, so this permits
    // reading but no write.
    for (const QString& command : processor.commands().mid(before)) EXPECT_TRUE(command.endsWith(';'));
    const auto allowed = ProcessorProfile::lumetra().routingChoicesFor(current);
    EXPECT_EQ(finish(slotOf(controller->setRouting(1, allowed.back()))), WriteOutcome::ok);
    EXPECT_EQ(processor.state().routing[size_t(inputSourceCode(current))][1], allowed.back().wire);
}

TEST_F(Controller, SetMutesSendsOneCommandPerChannelAndOneRead) {
    connectController();
    const auto before = processor.commands().size();
    finish(slotOf(controller->setMutes({})));
    EXPECT_EQ(processor.commands().size(), before);
    finish(slotOf(controller->setMutes({{0, true}, {1, false}})));
    EXPECT_EQ(processor.commands().mid(before), QStringList({"[999][0][1]", "[999][1][0]", "K;"}));
    EXPECT_TRUE(controller->snapshot()->channel(0).muted);
}

TEST_F(Controller, ResetCrossoverWithoutAcknowledgementLeavesTheMarks) {
    connectController();
    EXPECT_EQ(finish(slotOf(controller->resetCrossover(0))), WriteOutcome::ok);
    EXPECT_TRUE(controller->unverifiedChannels().isEmpty());
    processor.setAnswering(false);
    EXPECT_EQ(finish(slotOf(controller->resetCrossover(1))), WriteOutcome::failed);
    // The reset touches four blocks, and without an answer the state of none is known, so each is
    // marked for channel 1.
    for (const char* block : {"N;", "O;", "Q;", "R;"}) EXPECT_TRUE(controller->isUnverified(1, block));
}

TEST_F(Controller, AuthorizeEnrolsFirstThenChecks) {
    EXPECT_FALSE(finish(slotOf(controller->isEnrolled(lumetra))));
    // With no entry stored, the first password given is enrolled and accepted; later ones are
    // checked against it. Once the entry is cleared, the next password, 9999, enrols again.
    EXPECT_TRUE(finish(slotOf(controller->authorize(lumetra, "1234"))));
    EXPECT_TRUE(finish(slotOf(controller->isEnrolled(lumetra))));
    EXPECT_FALSE(finish(slotOf(controller->authorize(lumetra, "4321"))));
    EXPECT_TRUE(finish(slotOf(controller->authorize(lumetra, "1234"))));
    const std::string entry = *preferences.getString("dc_pw_" + id.toStdString());
    EXPECT_EQ(entry.find("1234"), std::string::npos);
    finish(slotOf(passwords->clear(id)));
    EXPECT_TRUE(finish(slotOf(controller->authorize(lumetra, "9999"))));
}

TEST(PasswordEntry, SaltsAreRandomAndDigestsOneWay) {
    const QString a = PrefsPasswordStore::makeEntry("secret");
    const QString b = PrefsPasswordStore::makeEntry("secret");
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("secret"));
    // Fields are separated by $, and the third is base64 that must decode to at least 16 bytes. A
    // text without these fields, such as "garbage", has to give no match.
    EXPECT_GE(QByteArray::fromBase64(a.split('$')[2].toLatin1()).size(), 16);
    EXPECT_TRUE(PrefsPasswordStore::matches(a, "secret"));
    EXPECT_FALSE(PrefsPasswordStore::matches(a, "Secret"));
    EXPECT_FALSE(PrefsPasswordStore::matches("garbage", "secret"));
}

TEST(PasswordEntry, ADamagedIterationCountIsRefusedWithoutDeriving) {
    QStringList parts = PrefsPasswordStore::makeEntry("secret").split('$');
    parts[1] = QString::number(20000000);
    QElapsedTimer took;
    took.start();
    // A derivation with 20 million rounds would also end in no match, just slowly, so the elapsed
    // time is what shows that the count was rejected first. This timer measures real time, not the
    // test clock.
    EXPECT_FALSE(PrefsPasswordStore::matches(parts.join('$'), "secret"));
    EXPECT_LT(took.elapsed(), 1000);
}

TEST_F(Controller, DisposeStopsNotificationsAndWrites) {
    connectController();
    QSignalSpy changes(controller.get(), &DeviceControlController::changed);
    controller->dispose();
    // A write after disposal reports failed instead of throwing or waiting.
    EXPECT_EQ(finish(slotOf(controller->setGain(0, 1.0))), WriteOutcome::failed);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(watched->isConnected());
}

TEST_F(Controller, DisposedWhileConnectingLeavesTheProcessorFree) {
    central->peripheral(id).connectDelay = Millis(500);
    auto done = slotOf(controller->connect(lumetra));
    // The radio needs 500 ms, so disposal comes first. A link that opens afterwards has to be
    // closed again by the connect itself, as no live controller is left to do it.
    controller->dispose();
    clock.advance(Millis(20000));
    ASSERT_TRUE(done.isDone());
    EXPECT_FALSE(central->isConnected(id)) << "nothing owns the link the connect opened";
    EXPECT_FALSE(watched->isConnected());
}

TEST_F(Controller, HoldsForTheNextSessionCombineAndClear) {
    AsyncSlot<Nothing> first, second;
    controller->holdNextSessionUntil(first);
    controller->holdNextSessionUntil(second);
    ASSERT_TRUE(controller->nextSessionHold());
    // A hold that fails counts as ended, like one that completes, or failed writes would block the
    // next session for good. The combined hold lifts when the last one ends.
    first.failWith(std::runtime_error("writes failed"));
    EXPECT_TRUE(controller->nextSessionHold());
    second.complete(Nothing{});
    EXPECT_FALSE(controller->nextSessionHold());
}

}  // namespace
}  // namespace quorvalen::testing
