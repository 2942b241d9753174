/*
 * Runs the app's processor connection end to end over the QtBluetooth central against the
 * simulated BlueZ peer. Each test starts work on the connection, its controller or its link, wraps
 * the returned task in a slot, and calls drive() until the slot or a status says it is done.
 * Faults are injected through control() and setPowered(). Outcomes are then read from both sides:
 * statuses and errors recorded from the connection's change signal, and gains, commands and write
 * types reported by the peer.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "bluez_peer_fixture.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "models/app_locale.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/silence_watched_link.h"

namespace quorvalen::testing {
namespace {

// The processor connection as the app builds it, over the QtBluetooth central and the peer.
class PluginConnection : public BluezPeerFixture {
protected:
    // googletest builds a new fixture for each test, so no test sees another's stored preferences.
    // Declared before the store, the folder is destroyed after it.
    QTemporaryDir folder;
    std::unique_ptr<PreferenceStore> preferences;
    std::shared_ptr<ProcessorConnection> connection;
    // Stands in for the page handed to reconnectWhileShown(). As a member it outlives the
    // connection, which TearDown() resets before the members are destroyed.
    QObject screen;
    // Status changes in order, with consecutive repeats collapsed. Tests clear the list after
    // connecting, so that index 0 is the first change caused by the fault.
    QList<ProcessorStatus> statuses;
    QStringList errors;
    // What the last search found and was connected.
    std::optional<DiscoveredProcessor> picked;

    void SetUp() override {
        BluezPeerFixture::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be checked here before its central and clock are used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The connection's texts follow the application's language; here no application runs.
        syncActiveLocale(AppLocale::english());
        preferences = std::make_unique<PreferenceStore>(folder.filePath("prefs.json"));
        connection = ProcessorConnection::create([this] { return BleProcessorLink::create(central, clock); }, clock,
                                                 std::make_shared<PrefsPasswordStore>(*preferences));
        // The signal can fire several times with the same status, so only a value that differs
        // from the last recorded one is added. That lets tests compare statuses by index.
        QObject::connect(connection.get(), &ProcessorConnection::changed, connection.get(), [this] {
            if (statuses.isEmpty() || statuses.last() != connection->status()) statuses << connection->status();
            if (connection->error() && (errors.isEmpty() || errors.last() != *connection->error()))
                errors << *connection->error();
        });
    }

    void TearDown() override {
        // googletest calls TearDown() even when SetUp() stopped early, in which case connection is
        // still null.
        if (connection) {
            // Cancelled before the disconnect, so that the dropped link does not set off another
            // automatic connection during the teardown.
            connection->cancelAutomaticReconnect();
            auto done = slotOf(connection->disconnect());
            drive([&] { return done.isDone(); }, Millis(10000));
            // The disconnect searched again: QtBluetooth keeps a discovery of a dropped agent registered.
            auto stopped = slotOf(connection->stopScan());
            drive([&] { return stopped.isDone(); }, Millis(10000));
            // Released while the base fixture is still set up, since the connection's links are
            // made from its central and clock.
            connection.reset();
        }
        BluezPeerFixture::TearDown();
    }

    std::optional<DiscoveredProcessor> found() const {
        for (const auto& processor : connection->processors())
            if (processor.remoteId == processorId) return processor;
        return std::nullopt;
    }

    // Searches until the processor is found and connects it.
    void searchAndConnect() {
        connection->startScan();
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(drive([&] { return found().has_value(); })) << "not found";
        picked = found();
        auto done = slotOf(connection->connect(*picked));
        ASSERT_TRUE(drive([&] { return done.isDone(); }));
        ASSERT_TRUE(done.result()) << connection->error().value_or("").toStdString();
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    }

    // Waits for both the connection and its controller to be ready, as the status alone does not
    // cover the controller's own step. On a timeout it reports the statuses passed through, the
    // last error and the number of processors found.
    bool readyAgain() {
        const bool ready = drive([&] {
            return connection->status() == ProcessorStatus::ready && connection->controller() &&
                   connection->controller()->step() == DeviceControlStep::ready;
        });
        if (!ready) {
            QStringList seen;
            for (ProcessorStatus status : statuses) seen << processorStatusText(status);
            ADD_FAILURE() << "statuses " << seen.join(", ").toStdString() << "; error "
                          << connection->error().value_or("").toStdString() << "; found "
                          << connection->processors().size();
        }
        return ready;
    }

    template <typename T>
    T finish(AsyncSlot<T> slot, Millis budget = Millis(120000)) {
        // A timeout is recorded without stopping, so result() is read even from a slot that did
        // not finish.
        EXPECT_TRUE(drive([&] { return slot.isDone(); }, budget));
        return slot.result();
    }
};

TEST_F(PluginConnection, SearchFindsTheProcessorByItsNameAndConnectReadWriteAndZeroingRun) {
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
    EXPECT_EQ(picked->name, "NIMBRA LUMETRA 01");
    EXPECT_EQ(picked->rssi, -60);
    ASSERT_TRUE(picked->profile);
    EXPECT_EQ(*connection->modelName(), "Nimbra Lumetra");
    auto controller = connection->controller();
    ASSERT_TRUE(controller);

    const std::optional<QString> reading = finish(slotOf(controller->readFullReading()));
    ASSERT_TRUE(reading.has_value());
    EXPECT_TRUE(reading->contains("A[") && reading->contains("#$"));

    // The peer reports gain in tenths: -3.0 becomes -30. This nonzero value also gives the zeroing
    // below something to reset, so the later 0 proves that it took effect.
    EXPECT_EQ(finish(slotOf(controller->setGain(0, -3.0))), WriteOutcome::ok);
    EXPECT_EQ(gainTenths(0), -30);

    const ProcessorZeroing zeroing =
        finish(slotOf(controller->zeroProcessor([]() -> QCoro::Task<bool> { co_return true; })));
    EXPECT_TRUE(zeroing.isDone());
    EXPECT_EQ(gainTenths(0), 0);
    // Every command went out as a write with response, each whole in one write.
    const QStringList types = writeTypes();
    // Equal counts show that no command was split, because a command sent in two writes would add
    // two types but one command.
    EXPECT_EQ(types.size(), commands().size());
    EXPECT_EQ(types.count("request"), types.size());
}

TEST_F(PluginConnection, RepliesNotifiedInThreeByteFramesAreJoinedIntoLines) {
    // With three bytes per notification, a marker such as "A[" can fall across two of them, so
    // finding it depends on the pieces being joined.
    control("SetNotifyChunkBytes", {3});
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
    auto controller = connection->controller();
    const std::optional<QString> reading = finish(slotOf(controller->readFullReading()));
    ASSERT_TRUE(reading.has_value());
    EXPECT_TRUE(reading->contains("A[") && reading->contains("#$"));
    EXPECT_EQ(finish(slotOf(controller->setGain(1, -4.5))), WriteOutcome::ok);
    EXPECT_EQ(gainTenths(1), -45);
}

TEST_F(PluginConnection, ARefusedConnectionFailsTheConnectAndTheNextTryConnects) {
    // Only one attempt is refused, so the second connect below goes through without another
    // control call.
    control("RefuseConnects", {1});
    connection->startScan();
    ASSERT_TRUE(drive([&] { return found().has_value(); }));
    auto refused = slotOf(connection->connect(*found()));
    ASSERT_TRUE(drive([&] { return refused.isDone(); }));
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(connection->status(), ProcessorStatus::failed);
    EXPECT_EQ(connection->error().value_or("").toStdString(), "Could not talk to the processor. Try reconnecting.");
    // The failed attempt must not leave a link open in the central.
    EXPECT_FALSE(central->isConnected(processorId));

    connection->startScan();
    ASSERT_TRUE(drive([&] { return found().has_value(); }));
    auto again = slotOf(connection->connect(*found()));
    ASSERT_TRUE(drive([&] { return again.isDone(); }));
    EXPECT_TRUE(again.result());
    EXPECT_EQ(connection->status(), ProcessorStatus::ready);
}

TEST_F(PluginConnection, TheDeviceGoneInTheMiddleOfAReplyFailsItAndIsReconnectedWhenFoundAgain) {
    connection->reconnectWhileShown(&screen);
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
    auto controller = connection->controller();
    statuses.clear();
    errors.clear();
    // Set after connecting, so the notifications of the connection phase are not counted. The
    // device vanishes after two more, with the full reading still incomplete.
    control("GoneAfterNotifications", {2});
    const std::optional<QString> reading = finish(slotOf(controller->readFullReading()));
    EXPECT_FALSE(reading.has_value());
    ASSERT_TRUE(readyAgain());
    // Guards the indexed reads below, which would be out of range on a shorter list.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses[0], ProcessorStatus::lost);
    EXPECT_EQ(statuses[1], ProcessorStatus::scanning);
    EXPECT_EQ(statuses[2], ProcessorStatus::connecting);
    EXPECT_EQ(errors.value(0).toStdString(), "The processor disconnected. Searching again…");
    EXPECT_NE(connection->controller(), controller);
    // The controller is fetched again because the reconnection made a new one, and the write shows
    // that it works.
    EXPECT_EQ(finish(slotOf(connection->controller()->setGain(0, -1.0))), WriteOutcome::ok);
    EXPECT_EQ(gainTenths(0), -10);
}

TEST_F(PluginConnection, TheAdapterTurnedOffDropsTheLinkAndFailsTheNewSearchUntilItIsOn) {
    connection->reconnectWhileShown(&screen);
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
    statuses.clear();
    setPowered(false);
    // The drop starts a new search, which fails while the adapter is off. The final status is thus
    // failed, with lost recorded first.
    ASSERT_TRUE(drive([&] { return connection->status() == ProcessorStatus::failed; }));
    EXPECT_EQ(statuses.first(), ProcessorStatus::lost);
    EXPECT_EQ(connection->scanFailure(), ProcessorLinkErrorKind::bluetoothOff);
    EXPECT_EQ(connection->error().value_or("").toStdString(), "Bluetooth is turned off. Turn it on and search again.");
    EXPECT_FALSE(central->isConnected(processorId));

    setPowered(true);
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
}

TEST_F(PluginConnection, TheSilenceWatchdogGivesUpOnAProcessorThatStoppedAnsweringAndTheSearchReconnects) {
    connection->reconnectWhileShown(&screen);
    ASSERT_NO_FATAL_FAILURE(searchAndConnect());
    auto link = connection->controller()->link();
    statuses.clear();
    control("SetAnswering", {false});
    // Both requests are started before either is waited for, so the test also covers one
    // outstanding behind another. Each must end with the no-reply error, which result() throws.
    auto first = slotOf(link->request("E;"));
    auto second = slotOf(link->request("K;"));
    ASSERT_TRUE(drive([&] { return first.isDone() && second.isDone(); }));
    EXPECT_THROW(first.result(), ProcessorLinkNoReply);
    EXPECT_THROW(second.result(), ProcessorLinkNoReply);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), ProcessorStatus::lost);
    // The peer only stopped answering and did not disconnect, so the link has to be closed from
    // the app's side.
    EXPECT_TRUE(drive([&] { return !central->isConnected(processorId); }));

    control("SetAnswering", {true});
    ASSERT_TRUE(readyAgain());
}

}  // namespace
}  // namespace quorvalen::testing
