/*
 * Checks how the Kivo DJ desk keeps running in the background: one function reduces output,
 * recording and deck states to a single background state, a service turns that state into platform
 * channel calls, and a part joins the service with the session mark, the battery warning and
 * routing. The platform channels and the engine are fakes, while the preference store writes to a
 * temporary directory. Tests push snapshots, output and recording values, let queued work run with
 * settleBackground, then compare the recorded calls, stored preferences and routes. Reading the
 * results before settling could show the state from before the change.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"
#include "screens/kivo_dj/services/kivo_background_channel.h"
#include "screens/kivo_dj/services/kivo_background_service.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_session_mark.h"
#include "screens/kivo_dj/state/kivo_background_part.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"
#include "support/fake_method_channels.h"

namespace quorvalen {
namespace {

using testing::FakeMethodChannels;
using testing::runTask;

// Sets only the two deck states and leaves the rest of the snapshot at its defaults. Deck B is
// stopped unless given, so with one argument deck A alone decides the result.
KivoSnapshot snapshotWith(DeckState a, DeckState b = DeckState::stopped) {
    KivoSnapshot s;
    s.deckA.state = a;
    s.deckB.state = b;
    return s;
}

KivoOutputState outputWithDrop(OutputDrop drop) {
    KivoOutputState s;
    s.drop = drop;
    return s;
}

// Runs the event loop ten times so that work which queues further work is followed too. It is a
// bounded wait and does not check that everything has finished.
void settleBackground() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Turns the outcome of a call into text, so one comparison covers both that it threw and what it
// said. A call that returns normally gives "no error"; something thrown that is not a
// std::exception passes through to the test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(KivoBackgroundState, DropThenRecordingThenPlayingThenEngineStop) {
    struct Case {
        OutputDrop drop;
        bool recording;
        DeckState deck;
        KivoBackgroundState expected;
    };
    // The rows overlap so that they fix the order of precedence. The first has a lost Bluetooth
    // output, a recording and a playing deck at once and must give pausedByDrop. With
    // outputStopped, recording wins first, then a playing deck, and only with neither does the
    // state become stoppedByEngine.
    const Case cases[] = {
        {OutputDrop::bluetoothLost, true, DeckState::playing, KivoBackgroundState::pausedByDrop},
        {OutputDrop::cableLost, false, DeckState::playing, KivoBackgroundState::pausedByDrop},
        {OutputDrop::interfaceLost, false, DeckState::stopped, KivoBackgroundState::pausedByDrop},
        {OutputDrop::outputStopped, true, DeckState::stopped, KivoBackgroundState::recording},
        {OutputDrop::outputStopped, false, DeckState::playing, KivoBackgroundState::playing},
        {OutputDrop::outputStopped, false, DeckState::stopped, KivoBackgroundState::stoppedByEngine},
        {OutputDrop::none, false, DeckState::loading, KivoBackgroundState::stopped},
    };
    // The deck state of the row goes to deck B while deck A is empty, so a playing deck B is
    // enough on its own to give the playing state.
    for (const Case& c : cases)
        EXPECT_EQ(kivoBackgroundStateOf(outputWithDrop(c.drop), c.recording, snapshotWith(DeckState::empty, c.deck)),
                  c.expected);
}

// The channel handler captures this, so a rig has to stay where it was built for as long as its
// channel can be called.
struct ServiceRig {
    explicit ServiceRig(bool active) : channel(channels, active) {
        // The expected notification texts are English, so the locale is set before the service
        // starts and builds them.
        syncActiveLocale(AppLocale::english());
        channels->setHandler(PlatformKivoBackgroundChannel::kChannel, [this](const QString&, const QVariant&) {
            // Each refused call uses up one failure. With failing at 1 the first call gets a
            // no_service error and the second succeeds.
            if (failing > 0) {
                --failing;
                return FakeMethodChannels::error("no_service");
            }
            return FakeMethodChannels::success(QVariant());
        });
        service = KivoBackgroundService::forEngine(channel, output, recording, snapshots);
        service->start();
    }
    // Flattens each recorded call to one line so that a whole run can be compared as a list. A
    // string argument gives "setText Recording the set", a map gives its text and channelName
    // joined by a slash, and a call without either gives the bare method, as in "stop".
    QStringList calls() const {
        QStringList out;
        for (const auto& call : channels->calls()) {
            QString line = call.method;
            if (call.arguments.typeId() == QMetaType::QString) line += " " + call.arguments.toString();
            if (call.arguments.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = call.arguments.toMap();
                line += " " + map["text"].toString() + " / " + map["channelName"].toString();
            }
            out << line;
        }
        return out;
    }
    // Settles after publishing. Setting output or recording directly does not settle, so tests do
    // that themselves before they look at the calls.
    void publish(const KivoSnapshot& s) {
        snapshots.publish(s);
        settleBackground();
    }
    // Members are built in this order and destroyed in reverse. The fake channels must exist
    // before the channel built from them, and the service comes after the values it follows, so it
    // is gone before they are.
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    PlatformKivoBackgroundChannel channel;
    ListenableValue<KivoOutputState> output;
    ListenableValue<bool> recording{false};
    KivoSnapshotStream snapshots;
    std::unique_ptr<KivoBackgroundService> service;
    int failing = 0;
};

TEST(KivoBackgroundService, StartsWithTheTextFollowsRecordingAndStopsOnce) {
    ServiceRig rig(true);
    rig.output.setValue(outputWithDrop(OutputDrop::none));
    // A known output state alone starts nothing; the service waits until a snapshot tells it what
    // the decks do.
    EXPECT_TRUE(rig.calls().isEmpty()) << "nothing before the first snapshot";
    rig.publish(snapshotWith(DeckState::playing));
    EXPECT_EQ(rig.service->backgroundState().value(), KivoBackgroundState::playing);
    rig.recording.setValue(true);
    settleBackground();
    // Deck A has stopped but recording is still true, so the service must stay on and must not
    // send a stop.
    rig.publish(snapshotWith(DeckState::stopped));
    EXPECT_TRUE(rig.service->serviceOn()) << "recording alone keeps it on";
    rig.recording.setValue(false);
    settleBackground();
    rig.publish(snapshotWith(DeckState::stopped));
    // The list is exact. The end of the recording and the repeated stopped snapshot are two
    // updates that both find nothing running, and between them they may send one stop and no
    // further text.
    EXPECT_EQ(rig.calls(), (QStringList{"start Kivo DJ playing / Kivo DJ in the background", "setText Recording the set",
                                        "stop"}));
    EXPECT_EQ(rig.service->backgroundState().value(), KivoBackgroundState::stopped);

    rig.publish(snapshotWith(DeckState::playing));
    rig.output.setValue(outputWithDrop(OutputDrop::bluetoothLost));
    settleBackground();
    EXPECT_EQ(rig.service->backgroundState().value(), KivoBackgroundState::pausedByDrop)
        << "a lost output pauses though the deck reports playing";
    // The service is on again here, because the playing snapshot above restarted it after the
    // stop. Dispose therefore has something to turn off, and a later start must throw instead of
    // reviving it.
    rig.service->dispose();
    settleBackground();
    EXPECT_EQ(rig.calls().last().toStdString(), "stop") << "dispose turns the service off";
    EXPECT_EQ(messageOf([&] { rig.service->start(); }), "Background service is disposed");
}

TEST(KivoBackgroundService, AFailedStartLeavesItOffAndTheNextUpdateTriesAgain) {
    ServiceRig rig(true);
    rig.failing = 1;
    rig.publish(snapshotWith(DeckState::playing));
    EXPECT_FALSE(rig.service->serviceOn());
    // Deck A plays in both snapshots, so the retry must come from the next update and not from a
    // fresh change to playing. The two recorded calls are the refused start and the one that
    // worked.
    rig.publish(snapshotWith(DeckState::playing, DeckState::playing));
    EXPECT_TRUE(rig.service->serviceOn());
    EXPECT_EQ(rig.calls().size(), 2);
}

TEST(KivoBackgroundService, OffAndroidNoChannelMethodIsCalled) {
    // An inactive channel models a platform without the background service. The state is still
    // worked out, here as recording, but nothing reaches the platform.
    ServiceRig rig(false);
    rig.publish(snapshotWith(DeckState::playing));
    rig.recording.setValue(true);
    settleBackground();
    EXPECT_EQ(rig.service->backgroundState().value(), KivoBackgroundState::recording);
    EXPECT_TRUE(rig.channels->calls().empty());
}

TEST(PlatformKivoBackgroundChannel, NativeCallsAndAMissingHandler) {
    auto channels = std::make_shared<FakeMethodChannels>();
    // No handler is registered on the fake, so the outgoing stop below ends in the missing
    // implementation error. Incoming calls go through handleNativeCall and need no handler.
    PlatformKivoBackgroundChannel channel(channels, true);
    QSignalSpy opened(&channel, &PlatformKivoBackgroundChannel::openKivoRequested);
    EXPECT_EQ(channel.handleNativeCall("openKivo").kind, platform::MethodReply::Kind::success);
    EXPECT_EQ(opened.count(), 1);
    // An unknown incoming method is answered with notImplemented and a message naming channel and
    // method; it does not throw.
    const platform::MethodReply other = channel.handleNativeCall("rewind");
    EXPECT_EQ(other.kind, platform::MethodReply::Kind::notImplemented);
    EXPECT_EQ(other.errorMessage.toStdString(), "kivo_dj/background has no rewind");
    EXPECT_EQ(messageOf([&] { runTask(channel.stop()); }),
              "No implementation found for method stop on channel kivo_dj/background");
    channel.dispose();
    channel.handleNativeCall("openKivo");
    EXPECT_EQ(opened.count(), 1) << "closed, it takes no more requests";
}

TEST(KivoBatteryWarning, DontShowAgainOnAFailingStoreAndOpenSettings) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    store.load();
    auto channels = std::make_shared<FakeMethodChannels>();
    // Opened without the flag that the warnings below pass as true, so it stays hidden from the
    // start.
    auto hidden = runTask(KivoBatteryWarning::open(store, channels));
    EXPECT_FALSE(hidden->visible().value()) << "never visible off Android";

    KivoBatteryWarning warning(store, channels, true);
    // A failed save must change nothing: the warning stays visible and the preference stays unset,
    // which is nullopt and not false. The same call then succeeds once writes work again.
    store.setWritesFailForTesting(true);
    EXPECT_EQ(messageOf([&] { runTask(warning.dontShowAgain()); }), "Could not save the battery warning preference");
    EXPECT_TRUE(warning.visible().value());
    EXPECT_EQ(store.getBool(KivoBatteryWarning::kPreference), std::nullopt);
    store.setWritesFailForTesting(false);
    runTask(warning.dontShowAgain());
    EXPECT_FALSE(warning.visible().value());
    EXPECT_EQ(store.getBool(KivoBatteryWarning::kPreference), true);

    KivoBatteryWarning other(store, channels, true);
    runTask(other.openSettings());
    // One call in total shows that opening the warning and saving the preference did not use the
    // channel.
    ASSERT_EQ(channels->calls().size(), 1u);
    EXPECT_EQ(channels->calls()[0].channel.toStdString(), "kivo_dj/battery");
    EXPECT_EQ(channels->calls()[0].method.toStdString(), "openBatterySettings");
    EXPECT_FALSE(other.visible().value());
}


// The background part over a real store, the engine double and an active channel.
struct PartRig {
    explicit PartRig(bool storeRefuses) {
        syncActiveLocale(AppLocale::english());
        // Loading comes before writes are made to fail, so a refusing store still opens and only
        // later writes are affected.
        store.load();
        store.setWritesFailForTesting(storeRefuses);
        channels->setHandler(PlatformKivoBackgroundChannel::kChannel,
                             [](const QString&, const QVariant&) { return FakeMethodChannels::success(QVariant()); });
        part = std::make_shared<KivoBackgroundPart>(
            recording, channel,
            [](PreferenceStore&) -> QCoro::Task<std::shared_ptr<KivoBatteryWarning>> {
                throw std::runtime_error("no battery service");
                // Never reached, but its co_return makes the lambda a coroutine. The exception is
                // then kept in the task and appears when the task is awaited, not when the lambda
                // is called.
                co_return std::shared_ptr<KivoBatteryWarning>();
            },
            engine, []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; },
            [this](const QString& route) { routes << route; }, output, snapshots, store);
    }
    // The directory has to exist before the store takes a path in it, and the fake channels before
    // the channel. The part comes last, so the rig lets go of it before the engine, values and
    // store it was given.
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.json")};
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    std::shared_ptr<PlatformKivoBackgroundChannel> channel = std::make_shared<PlatformKivoBackgroundChannel>(channels, true);
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    ListenableValue<bool> recording{false};
    ListenableValue<KivoOutputState> output;
    KivoSnapshotStream snapshots;
    QStringList routes;
    std::shared_ptr<KivoBackgroundPart> part;
};

TEST(KivoBackgroundPart, StartsTheMarkFollowsTheDeskAndClosesInOrder) {
    PartRig rig(false);
    settleBackground();
    ASSERT_TRUE(rig.part->ready().isFinished());
    // A future that failed also counts as finished, so waiting on it is what would rethrow an
    // error from the start.
    EXPECT_NO_THROW(QFuture<void>(rig.part->ready()).waitForFinished());
    ASSERT_NE(rig.part->sessionMark(), nullptr);
    ASSERT_NE(rig.part->lifecycleLogger(), nullptr);
    // The battery opener of the rig throws. The part must still become ready, leave the warning
    // null and pass the error text to the engine as a note.
    EXPECT_EQ(rig.part->batteryWarning(), nullptr);
    ASSERT_FALSE(rig.controls.notes().isEmpty());
    EXPECT_EQ(rig.controls.notes().last(), (EngineNote{"battery_warning_failed", "no battery service"}));

    rig.snapshots.publish(snapshotWith(DeckState::playing));
    settleBackground();
    EXPECT_TRUE(rig.store.getString(KivoSessionMark::kPreference)) << "play writes the mark";
    EXPECT_EQ(rig.channels->calls().front().method.toStdString(), "start");
    rig.channel->handleNativeCall("openKivo");
    EXPECT_EQ(rig.routes, QStringList{"/kivo-dj"});

    // Closing has to send the stop, remove the session mark and drop the link from openKivo to the
    // routes, which is why the route count stays at 1 below.
    auto closing = rig.part->close();
    settleBackground();
    EXPECT_TRUE(closing.isFinished());
    EXPECT_EQ(rig.channels->calls().back().method.toStdString(), "stop");
    EXPECT_EQ(rig.store.getString(KivoSessionMark::kPreference), std::nullopt) << "a clean end removes the mark";
    rig.channel->handleNativeCall("openKivo");
    EXPECT_EQ(rig.routes.size(), 1);
}

TEST(KivoBackgroundPart, AStoreThatRefusesWritesDoesNotKeepTheDeskFromOpening) {
    PartRig rig(true);
    settleBackground();
    ASSERT_TRUE(rig.part->ready().isFinished());
    EXPECT_NO_THROW(QFuture<void>(rig.part->ready()).waitForFinished());
    ASSERT_NE(rig.part->sessionMark(), nullptr);
    rig.snapshots.publish(snapshotWith(DeckState::playing));
    settleBackground();
    // The mark object exists although nothing could be written, so markStored is what tells a kept
    // mark from a refused one.
    EXPECT_FALSE(rig.part->sessionMark()->markStored());
    EXPECT_EQ(rig.store.getString(KivoSessionMark::kPreference), std::nullopt);
    // Closes with writes still refused, so removing the mark is also attempted on a store that
    // cannot save.
    rig.part->close();
    settleBackground();
}

}  // namespace
}  // namespace quorvalen
