/*
 * Tests what the setup screen's state does between the connection and the display: following the
 * current controller, queueing writes, marking their results, re-reading in the background and
 * keeping declarations. Writes go through writeSetting or writeInTurn, run one after the other,
 * and leave a mark per setting key that is on its way, confirmed or refused. A later re-read or a
 * change of processor clears those marks. The simulator's landing rule decides which commands take
 * effect, so refusals can be produced on purpose. The haptic impacts show whether a result was
 * reported to the user.
 */
#include "setup_state_fixture.h"

#include <QDir>
#include <QFile>

#include "navigation/orientation_lock.h"
#include "screens/system_view/processor/processor_adjustment.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

using Setting = SystemSetting;

TEST_F(SetupStateFixture, FollowsTheReadyControllerWithItsDeclaredWays) {
    // The second way gives its channels as a number instead of a list, which makes it unreadable.
    // Reading must go on after it, so grave and agudo remain.
    declare(lumetraId, R"({"vias":[{"id":"grave","role":"grave","channels":[0,1]},{"id":"bad","channels":5},)"
                       R"({"id":"agudo","role":"tweeter","channels":[2]}]})");
    makeState();
    // From start on, the state holds the orientation lock open and makes the puck stand aside.
    // Both are process-wide, so dispose has to give them back.
    EXPECT_TRUE(OrientationLock::isOpenFor(state.get()));
    EXPECT_TRUE(ProcessorPuck::standsAside());
    EXPECT_FALSE(connection->isSearching());
    clock.runDue();
    EXPECT_TRUE(connection->isSearching());  // a search after the first frame
    EXPECT_FALSE(state->system());

    connectTo(lumetraId);
    EXPECT_EQ(state->followed(), connection->controller());
    EXPECT_EQ(state->advertisedName(), "Nimbra Lumetra");
    ASSERT_TRUE(state->declaredWays());
    EXPECT_EQ(state->declaredWays()->size(), 2);  // the refused way is skipped, the others shown
    EXPECT_EQ(state->alignmentSessionOpen(), false);
    EXPECT_TRUE(state->rereadTimerRunning());
    const auto system = state->system();
    ASSERT_TRUE(system);
    EXPECT_EQ(system->vias.size(), 2);
    EXPECT_TRUE(state->canDeclareSystem());

    // The answer is read without moving the clock, so the question has to finish at once. It goes
    // to the stored preference, where an empty id means that no session is open.
    const auto sessionOpen = [&] {
        auto asking = slotOf(state->isAlignmentSessionOpenNow());
        return asking.result();
    };
    preferences.setString("ai_active_session_id", "");
    EXPECT_FALSE(sessionOpen());
    preferences.setString("ai_active_session_id", "s-9");
    EXPECT_TRUE(sessionOpen());
    EXPECT_EQ(state->alignmentSessionOpen(), false);  // the question changes nothing on screen

    // With a ready processor and no write under way this sign disconnects, and the followed
    // controller and its ways go with it.
    state->onDeviceSign();
    clock.advance(Millis(1000));
    EXPECT_NE(connection->status(), ProcessorStatus::ready);
    EXPECT_FALSE(state->followed());
    EXPECT_FALSE(state->declaredWays());

    // Called while the object still exists, so that what it releases can be checked; TearDown
    // destroys the state afterwards.
    state->dispose();
    EXPECT_FALSE(OrientationLock::isOpenFor(state.get()));
    EXPECT_FALSE(ProcessorPuck::standsAside());
    EXPECT_FALSE(state->rereadTimerRunning());
}

TEST_F(SetupStateFixture, AScreenOpenedWhileSearchingStartsNoSearchOfItsOwn) {
    connection->startScan();
    // The count is taken after the test's own search has begun, so one more start could come from
    // the state alone.
    const int starts = central->scanStarts();
    makeState();
    clock.runDue();
    EXPECT_EQ(central->scanStarts(), starts);
}

TEST_F(SetupStateFixture, KeepsTheLastSystemWhileADroppedProcessorIsAwaited) {
    connectedWithWays();
    const auto previous = state->followed();
    lumetra.dropConnection();
    clock.advance(Millis(10));
    EXPECT_EQ(connection->droppedProcessor(), lumetraId);
    EXPECT_EQ(connection->reconnectTarget(), lumetraId);
    // The old controller is still followed although its link is gone, because its last snapshot
    // and ways are what the faded screen draws. system() is empty at the same time, as it stands
    // for live values, and re-reading stops because nobody would answer.
    EXPECT_EQ(state->followed(), previous);
    EXPECT_TRUE(state->lastSnapshot());
    EXPECT_TRUE(state->declaredWays());
    EXPECT_FALSE(state->system());
    EXPECT_FALSE(state->rereadTimerRunning());

    lumetra.reconnect();
    central->setScanResults({FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", -60)});
    clock.advance(Millis(30000));
    ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    EXPECT_NE(state->followed(), previous);
    EXPECT_EQ(state->followed(), connection->controller());
    EXPECT_TRUE(state->declaredWays());
}

TEST_F(SetupStateFixture, ThreeCommitsOfAKeyAreWrittenInOrderAndTheLastDecides) {
    connectedWithWays();
    const qsizetype from = lumetra.commands().size();
    // Commands carry the gain in tenths of a decibel, so -5.0 dB ends in [-50]. This rule makes
    // the first of the three values fail and lets the others land.
    lumetra.setLandingRule([](const QString& command) { return !command.endsWith("[-50]"); });
    // The clock does not move between the three commits, so they are all queued before the first
    // can be answered.
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-5.0));
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-4.0));
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-3.0));
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::onItsWay);
    clock.advance(Millis(50));
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::onItsWay);
    state->onDeviceSign();  // no disconnect while a write is on its way
    clock.runDue();
    EXPECT_EQ(connection->status(), ProcessorStatus::ready);
    settle({"grave", Setting::gain});
    QStringList writes;
    // Splitting [100][0][-50] at the closing brackets and taking the parts 1 to 2 leaves [0][-50,
    // and the bracket added at the end gives [0][-50].
    for (const QString& command : commandsSince(from, "[100][")) writes << command.section(']', 1, 2) + "]";
    // The refused -5 dB writes are tried three times each before the next value goes out.
    QStringList distinct;
    // Collapses neighbouring repeats, so the retries of one value count once and what remains is
    // the order of outputs and values.
    for (const QString& w : writes)
        if (distinct.isEmpty() || distinct.last() != w) distinct << w;
    EXPECT_EQ(distinct, (QStringList{"[0][-50]", "[1][-50]", "[0][-40]", "[1][-40]", "[0][-30]", "[1][-30]"}));
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::confirmed);
    // Three commits give a single impact: the mark stays on its way until the queue for the key is
    // empty, and the early refusal is not reported because a later value replaced it.
    EXPECT_EQ(impacts, (QList<HapticImpact>{HapticImpact::light}));
    EXPECT_EQ(state->system()->viaById("grave")->gainDb, -3.0);

    // The other way round: two writes that land and a last one that does not.
    impacts.clear();
    lumetra.setLandingRule([](const QString& command) { return !command.endsWith("[-10]"); });
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-2.0));
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-1.5));
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-1.0));
    settle({"grave", Setting::gain});
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::refused);
    EXPECT_EQ(impacts, (QList<HapticImpact>{HapticImpact::heavy}));
}

TEST_F(SetupStateFixture, AnOutputThatRefusesStillLetsTheNextBeWrittenAndTheRereadClearsTheMark) {
    connectedWithWays();
    const qsizetype from = lumetra.commands().size();
    // Output 0 refuses the gain and output 1 accepts it. The way is then refused as a whole, and
    // since its outputs may now differ, it is also shown as unverified.
    lumetra.setLandingRule([](const QString& command) { return !command.startsWith("[100][0]"); });
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-6.0));
    settle({"grave", Setting::gain});
    EXPECT_FALSE(commandsSince(from, "[100][1][-60]").isEmpty());
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::refused);
    EXPECT_EQ(impacts, (QList<HapticImpact>{HapticImpact::heavy}));
    EXPECT_TRUE(state->system()->viaById("grave")->unverified);

    // A commit for an output the way does not have is refused without a write.
    const qsizetype before = lumetra.commands().size();
    // The way agudo has output 2, not 5. The writer itself would answer ok, so the refused mark
    // can only come from the check of the output.
    state->writeSetting("agudo", Setting::delay, 5, [](int) -> QCoro::Task<WriteOutcome> { co_return WriteOutcome::ok; });
    settle({"agudo", Setting::delay});
    EXPECT_EQ(stateOf("agudo", Setting::delay), SettingState::refused);
    EXPECT_TRUE(commandsSince(before, "[").isEmpty());

    // With the rule removed the processor can answer normally. A full re-read shows its true
    // values, so old marks, including refusals, have nothing left to say.
    lumetra.setLandingRule({});
    auto reread = slotOf(state->rereadProcessor());
    clock.advance(Millis(30000));
    ASSERT_TRUE(reread.isDone());
    EXPECT_TRUE(state->settingStates().empty());
}

TEST_F(SetupStateFixture, AQueuedWriteThatThrowsIsLoggedAndTheChainGoesOn) {
    connectedWithWays();
    LogCapture log;
    // A key with an empty way id belongs to the main volume, which is why volumeState reads its
    // mark.
    const SettingKey key{QString(), Setting::gain};
    auto d = connection->controller();
    bool secondRan = false;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // exception appears when the task is awaited and not when the job is called.
    state->writeInTurn(d, key, []() -> QCoro::Task<bool> {
        throw std::runtime_error("link gone");
        co_return true;
    });
    state->writeInTurn(d, key, [&secondRan]() -> QCoro::Task<bool> {
        secondRan = true;
        co_return true;
    });
    clock.advance(Millis(10));
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(state->volumeState(), SettingState::confirmed);
    EXPECT_TRUE(log.contains("processor_setup_write_failed: "));
    // A job for a controller that is not the current one is dropped.
    state->writeInTurn(nullptr, key, []() -> QCoro::Task<bool> { co_return false; });
    EXPECT_EQ(state->volumeState(), SettingState::confirmed);
}

TEST_F(SetupStateFixture, RereadsWaitForQuietAfterAnEditAndSkipWhileThePanelIsOpen) {
    declare(lumetraId, R"({"vias":[{"id":"grave","role":"grave","channels":[0,1]}]})");
    makeState();
    connectTo(lumetraId);
    // Counts re-reads by the K; commands in the log.
    const auto syncs = [&](qsizetype from) { return commandsSince(from, "K;").size(); };
    // Find a tick: the first background re-read after the one at the start.
    clock.advance(Millis(3000));
    // The 3 s before let the first read finish. Stepping by 100 ms then finds a tick at most 100
    // ms late, and the rest of the test is timed from it: the ticks are 8 s apart, so 3.9 s later
    // the next one is about 4 s away.
    const qsizetype a = lumetra.commands().size();
    for (int i = 0; i < 100 && syncs(a) == 0; ++i) clock.advance(Millis(100));
    ASSERT_GT(syncs(a), 0);
    clock.advance(Millis(4000) - Millis(100));  // 4 s before the next tick
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-2.0));
    clock.advance(Millis(2000));
    ASSERT_EQ(stateOf("grave", Setting::gain), SettingState::confirmed);
    // Both changes are made in the preferences behind the state's back. The next tick must pick
    // them up even though it leaves the processor alone, since reading preferences cannot disturb
    // an edit.
    declare(lumetraId, R"({"vias":[{"id":"sub","role":"sub","channels":[3]}]})");
    AiBackendSettingsService(preferences, {}).saveActiveSession("s-1", nlohmann::json::object());
    const qsizetype b = lumetra.commands().size();
    // 2 s and 2.2 s after the edit carry the clock just past the tick. Four seconds of quiet are
    // too few for a re-read, while the tick after it, 12 s from the edit, does read.
    clock.advance(Millis(2200));  // the tick 4 s after the edit began
    EXPECT_EQ(syncs(b), 0);
    EXPECT_EQ(state->alignmentSessionOpen(), true);
    EXPECT_EQ(state->declaredWays()->front().id, "sub");
    clock.advance(Millis(8000));  // 12 s after
    EXPECT_GT(syncs(b), 0);

    ProcessorPuck::setPanelOpen(true);
    const qsizetype c = lumetra.commands().size();
    // 16 s hold two ticks, so one skipped by chance of timing cannot pass for the rule.
    clock.advance(Millis(16000));
    EXPECT_EQ(syncs(c), 0);
    ProcessorPuck::setPanelOpen(false);
}

TEST_F(SetupStateFixture, AProcessorChangeEmptiesTheStatesAndRestartsTheTimer) {
    connectedWithWays();
    // Nothing lands, which leaves a refused mark. With the open way panel, the state now holds two
    // things that belong to the Lumetra and must not carry over.
    lumetra.setLandingRule([](const QString&) { return false; });
    state->writeSetting("grave", Setting::gain, std::nullopt, gainWrite(-6.0));
    settle({"grave", Setting::gain});
    ASSERT_EQ(stateOf("grave", Setting::gain), SettingState::refused);
    state->adjust("agudo", Setting::gain);
    ASSERT_TRUE(state->openWay());

    // A notification without a change keeps everything.
    emit connection->changed();
    EXPECT_EQ(stateOf("grave", Setting::gain), SettingState::refused);

    auto switching = slotOf(connection->connect(found(sarvikId)));
    clock.advance(Millis(20000));
    ASSERT_TRUE(switching.result());
    EXPECT_TRUE(state->settingStates().empty());
    EXPECT_FALSE(state->openWay());
    EXPECT_EQ(state->followed(), connection->controller());
    EXPECT_TRUE(state->rereadTimerRunning());
    // Nothing is stored for the Sarvik, which gives an empty list. That differs from no value at
    // all, which means that no processor is followed.
    EXPECT_TRUE(state->declaredWays());
    EXPECT_TRUE(state->declaredWays()->isEmpty());
}

TEST_F(SetupStateFixture, TogglesOfMuteAndPolarity) {
    connectedWithWays();  // outputs 0 and 1 of "grave": 1 is muted and inverted
    const auto grave = state->system()->viaById("grave");
    ASSERT_FALSE(grave->allMuted);
    ASSERT_FALSE(grave->polarityInverted);

    const qsizetype from = lumetra.commands().size();
    // No command beginning with [6] goes out for this way, and the mark is confirmed all the same.
    auto polarity = slotOf(state->togglePolarity("grave"));
    clock.advance(Millis(5000));
    ASSERT_TRUE(polarity.isDone());
    EXPECT_TRUE(commandsSince(from, "[6]").isEmpty());
    EXPECT_EQ(stateOf("grave", Setting::polarity), SettingState::confirmed);

    auto mute = slotOf(state->toggleMute("grave"));
    // A second toggle while the first is under way ends at once without waiting. If it were
    // queued, it would undo the first.
    auto again = slotOf(state->toggleMute("grave"));  // under way: nothing
    EXPECT_TRUE(again.isDone());
    EXPECT_EQ(stateOf("grave", Setting::mute), SettingState::onItsWay);
    clock.advance(Millis(10000));
    ASSERT_TRUE(mute.isDone());
    EXPECT_TRUE(state->system()->viaById("grave")->allMuted);
    EXPECT_TRUE(lumetra.state().channels[0].muted);
    EXPECT_TRUE(lumetra.state().channels[1].muted);
    EXPECT_EQ(stateOf("grave", Setting::mute), SettingState::confirmed);

    auto single = slotOf(state->togglePolarity("agudo"));
    clock.advance(Millis(10000));
    ASSERT_TRUE(single.isDone());
    EXPECT_TRUE(lumetra.state().channels[2].inverted);
    // Two impacts for the three toggles that ran; the repeated mute added none.
    EXPECT_EQ(impacts, (QList<HapticImpact>{HapticImpact::light, HapticImpact::light}));
}

// The last field of OpenWay says whether the outputs agree. For the gain of grave they differ,
// while agudo has a single output and so agrees with itself. An unknown way id changes nothing, so
// the open panel stays.
TEST_F(SetupStateFixture, AdjustOpensTheWayPanelWithWhetherItsOutputsAgree) {
    connectedWithWays();
    state->adjust("grave", Setting::gain);
    EXPECT_EQ(state->openWay(), (OpenWay{"grave", Setting::gain, false}));
    state->adjust("agudo", Setting::routing);
    EXPECT_EQ(state->openWay(), (OpenWay{"agudo", Setting::routing, true}));
    state->adjust("nothing", Setting::gain);
    EXPECT_EQ(state->openWay()->wayId, "agudo");
    state->closeAdjustment();
    EXPECT_FALSE(state->openWay());
}

// The comparison uses the stored numbers as they are, without asking whether the filter is on, and
// looks at the requested setting alone: a different high pass does not affect gain. Routing for
// two outputs is not answered but throws.
TEST(OutputsAgree, ComparesStoredValuesExactly) {
    ChannelState a, b;
    b.index = 1;
    EXPECT_TRUE(doOutputsAgreeOn(SystemSetting::highPass, {a, b}));
    b.hpfFreqHz = 30.0;  // off on both, stored apart
    EXPECT_FALSE(doOutputsAgreeOn(SystemSetting::highPass, {a, b}));
    EXPECT_TRUE(doOutputsAgreeOn(SystemSetting::gain, {a, b}));
    b.gainDb = -3.0;
    EXPECT_FALSE(doOutputsAgreeOn(SystemSetting::gain, {a, b}));
    EXPECT_TRUE(doOutputsAgreeOn(SystemSetting::mute, {a}));
    EXPECT_THROW(doOutputsAgreeOn(SystemSetting::routing, {a, b}), std::invalid_argument);
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST_F(SetupStateFixture, AnswersForAReplacedProcessorLeaveNoTrace) {
    connectedWithWays();
    // Replies take 2.5 s and the switch begins after 100 ms, so the first write is still waiting
    // for its answer and the second is still in the queue when the processor is replaced.
    lumetra.setReplyLatency(Millis(2500));  // late replies
    state->writeSetting("grave", SystemSetting::gain, std::nullopt, gainWrite(-1.0));
    state->writeSetting("grave", SystemSetting::gain, std::nullopt, gainWrite(-2.0));
    clock.advance(Millis(100));
    ASSERT_EQ(stateOf("grave", SystemSetting::gain), SettingState::onItsWay);
    auto switching = slotOf(connection->connect(found(sarvikId)));
    // Long enough for the late replies to arrive after the switch. They must not mark a setting or
    // give an impact, as the key grave would then seem to belong to the Sarvik.
    clock.advance(Millis(60000));
    ASSERT_TRUE(switching.isDone());
    ASSERT_TRUE(switching.result());
    EXPECT_EQ(state->followed(), connection->controller());
    EXPECT_TRUE(state->settingStates().empty());
    EXPECT_TRUE(impacts.isEmpty());
    EXPECT_TRUE(commandsSince(0, "[100][0][-20]").isEmpty());  // the second write never went out
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST_F(SetupStateFixture, AConfirmedDeclarationIsKeptForItsProcessorOrSaidNotKept) {
    connectedWithWays();
    // A single way replaces the two from the fixture, so the count of 1 tells the new declaration
    // from the old.
    const QList<AiViaConfig> one{AiViaConfig::fromJson(nlohmann::json::parse(R"({"id":"sub","role":"sub","channels":[5]})"))};
    auto kept = slotOf(state->keepDeclaration(lumetraId, one));
    clock.advance(Millis(10));
    ASSERT_TRUE(kept.isDone());
    EXPECT_TRUE(kept.result());
    ASSERT_TRUE(state->declaredWays());
    EXPECT_EQ(state->declaredWays()->size(), 1);
    EXPECT_TRUE(preferences.getString(("dc_system_" + lumetraId).toStdString())->find("\"sub\"") != std::string::npos);

    // Made for another processor: stored for it, not shown here.
    auto other = slotOf(state->keepDeclaration(sarvikId, {}));
    clock.advance(Millis(10));
    EXPECT_TRUE(other.result());
    EXPECT_EQ(state->declaredWays()->size(), 1);
    EXPECT_TRUE(preferences.getString(("dc_system_" + sarvikId).toStdString()));

    // A store that cannot write: logged, reported, nothing shown changes.
    QFile::remove(folder.filePath("prefs.json"));
    // A directory with the name of the preference file makes the next save fail, whatever rights
    // the test runs with.
    ASSERT_TRUE(QDir(folder.path()).mkdir("prefs.json"));
    LogCapture log;
    auto lost = slotOf(state->keepDeclaration(lumetraId, {}));
    clock.advance(Millis(10));
    ASSERT_TRUE(lost.isDone());
    EXPECT_FALSE(lost.result());
    EXPECT_FALSE(log.startingWith("system_declaration_not_kept: ").isEmpty()) << log.lines().join('\n').toStdString();
    // The single way from the first step is still shown, so the empty list was not taken over
    // before the save had succeeded.
    EXPECT_EQ(state->declaredWays()->size(), 1);
}

}  // namespace
}  // namespace quorvalen::testing
