/*
 * Checks the connection that outlives single controllers: searching, connecting, losing a
 * processor, reconnecting and keeping passwords. Two simulated processors hang on one fake
 * central, and time passes only when a test advances the virtual clock. A search has to be started
 * before results are advertised, and connect takes an entry from the resulting list. The fixture
 * records status and error changes, so tests can also check states that were passed through
 * quickly.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "models/app_locale.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/processor_connection.h"
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {
namespace {

class Connection : public ::testing::Test {
protected:
    const QString lumetraId = QStringLiteral("11:11");
    const QString sarvikId = QStringLiteral("22:22");
    VirtualScheduler clock;
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    // The connection gets a factory instead of a link, so it can make a new link when it needs
    // one; they share the same central and clock.
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::create(
        [this] { return BleProcessorLink::create(central, clock); }, clock,
        std::make_shared<PrefsPasswordStore>(preferences));
    SimulatedProcessor lumetra{clock, ProcessorProfile::lumetra()};
    SimulatedProcessor sarvik{clock, ProcessorProfile::sarvik()};
    QList<ProcessorStatus> statuses;
    QStringList errors;
    // Stands for a screen that asks for reconnecting; any QObject will do.
    QObject screen;

    void SetUp() override {
        // The connection's texts follow the application's language; here no application runs.
        syncActiveLocale(AppLocale::english());
        central->addProcessor(lumetraId, lumetra);
        central->addProcessor(sarvikId, sarvik);
        // The signal can fire without a new status or error, so a value is added only when it
        // differs from the last one. The lists then show the order of states without repeats.
        QObject::connect(connection.get(), &ProcessorConnection::changed, connection.get(), [this] {
            if (statuses.isEmpty() || statuses.last() != connection->status()) statuses << connection->status();
            if (connection->error() && (errors.isEmpty() || errors.last() != *connection->error()))
                errors << *connection->error();
        });
    }

    // The order is deliberately wrong: the device without a profile comes first and has the
    // strongest signal, so a correct list proves that it was sorted.
    void advertise() {
        central->setScanResults({FakeBleCentral::advertisement("33:33", "DSP box", -40),
                                 FakeBleCentral::advertisement(sarvikId, "Nimbra Sarvik", -80),
                                 FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", -60)});
    }

    DiscoveredProcessor found(const QString& remoteId) const {
        for (const auto& processor : connection->processors())
            if (processor.remoteId == remoteId) return processor;
        // Marks the test as failed without ending it; the caller goes on with an empty processor.
        ADD_FAILURE() << "not found";
        return {};
    }

    // The full way to a ready connection: search, advertise, connect, and let twenty virtual
    // seconds pass.
    void connectLumetra() {
        connection->startScan();
        advertise();
        auto done = slotOf(connection->connect(found(lumetraId)));
        clock.advance(Millis(20000));
        ASSERT_TRUE(done.isDone());
        ASSERT_TRUE(done.result());
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    }
};

TEST_F(Connection, SortsFoundProcessorsAndEndsEmptySearchesAsNothingFound) {
    connection->ensureScan();
    EXPECT_TRUE(connection->isSearching());
    advertise();
    const auto& list = connection->processors();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].remoteId, lumetraId);
    EXPECT_EQ(list[1].remoteId, sarvikId);
    EXPECT_EQ(list[2].remoteId, "33:33");
    clock.advance(Millis(15000));
    // A search that found something keeps the status scanning after its fifteen seconds; only an
    // empty one ends as nothingFound.
    EXPECT_EQ(connection->status(), ProcessorStatus::scanning);
    EXPECT_FALSE(connection->error().has_value());
    // The list is already filled, so ensureScan starts no second scan, whereas startScan below
    // does.
    connection->ensureScan();
    EXPECT_EQ(central->scanStarts(), 1);

    connection->startScan();
    clock.advance(Millis(15000));
    EXPECT_EQ(connection->status(), ProcessorStatus::nothingFound);
}

TEST_F(Connection, AProcessorWithoutAProfileIsRefusedWithoutRadioActivity) {
    connection->startScan();
    advertise();
    // Taken after the search began, so the comparison covers the connect alone. The refusal is
    // there at once, without the clock moving.
    const int radioBefore = central->radioCalls();
    auto done = slotOf(connection->connect(found("33:33")));
    ASSERT_TRUE(done.isDone());
    EXPECT_FALSE(done.result());
    EXPECT_EQ(connection->status(), ProcessorStatus::failed);
    EXPECT_EQ(*connection->error(), "Processor control works only with Nimbra Lumetra and Sarvik.");
    EXPECT_EQ(central->radioCalls(), radioBefore);
}

TEST_F(Connection, ASecondConnectWhileOneRunsIsRefused) {
    connection->startScan();
    advertise();
    auto first = slotOf(connection->connect(found(lumetraId)));
    // The second call returns false immediately and leaves the first undisturbed, which still
    // connects to the Lumetra.
    auto second = slotOf(connection->connect(found(sarvikId)));
    ASSERT_TRUE(second.isDone());
    EXPECT_FALSE(second.result());
    clock.advance(Millis(20000));
    EXPECT_TRUE(first.result());
    EXPECT_EQ(*connection->modelName(), "Nimbra Lumetra");
    EXPECT_EQ(central->connectCalls(), 1);
    // While a processor is connected, a request to search is ignored: the count of scans stays at
    // 1.
    connection->startScan();
    EXPECT_EQ(central->scanStarts(), 1);
}

TEST_F(Connection, ADropSearchesAgainAndReconnectsWhileAScreenAsks) {
    connection->reconnectWhileShown(&screen);
    connectLumetra();
    // Clears what connecting recorded, so index 0 is the first status after the drop.
    statuses.clear();
    errors.clear();
    lumetra.dropConnection();
    clock.runDue();
    ASSERT_GE(statuses.size(), 2);
    EXPECT_EQ(statuses[0], ProcessorStatus::lost);
    EXPECT_EQ(statuses[1], ProcessorStatus::scanning);
    // The text ends in an ellipsis character outside ASCII, so it is decoded explicitly as UTF-8.
    EXPECT_EQ(*connection->error(), QString::fromUtf8("The processor disconnected. Searching again…"));
    EXPECT_EQ(*connection->reconnectTarget(), lumetraId);
    EXPECT_FALSE(connection->controller());

    // Reconnecting waits for the lost processor to be seen again; no call to connect is needed.
    // Once it is ready, the remembered target is cleared.
    advertise();
    clock.advance(Millis(20000));
    EXPECT_EQ(connection->status(), ProcessorStatus::ready);
    ASSERT_TRUE(connection->controller());
    EXPECT_EQ(connection->controller()->step(), DeviceControlStep::ready);
    EXPECT_FALSE(connection->reconnectTarget().has_value());
}

TEST_F(Connection, ADropWithoutARegisteredScreenDoesNotReconnect) {
    connectLumetra();
    lumetra.dropConnection();
    clock.runDue();
    EXPECT_EQ(connection->status(), ProcessorStatus::scanning);
    // The search still starts after a drop, but without a registered screen no target is
    // remembered, so seeing the processor again does not connect it.
    EXPECT_FALSE(connection->reconnectTarget().has_value());
    advertise();
    clock.advance(Millis(20000));
    EXPECT_NE(connection->status(), ProcessorStatus::ready);
}

TEST_F(Connection, AReplacedControllerLetsGoOfTheLinkTheNewOneConnected) {
    connectLumetra();
    auto old = connection->controller();
    // Connects to the same processor while the first controller is still in place, so the old one
    // has to be closed without taking the new link down.
    auto again = slotOf(connection->connect(found(lumetraId)));
    clock.advance(Millis(20000));
    ASSERT_TRUE(again.result());
    auto current = connection->controller();
    ASSERT_NE(current, old);
    EXPECT_TRUE(old->isClosed());
    // Gives late clean-up by the old controller time to show itself before the new link is
    // checked.
    clock.advance(Millis(1000));
    EXPECT_TRUE(current->link()->isConnected());
    auto write = slotOf(current->setGain(0, -3.0));
    clock.advance(Millis(10000));
    EXPECT_EQ(write.result(), WriteOutcome::ok);
}

TEST_F(Connection, DisconnectStartsANewSearch) {
    connectLumetra();
    auto done = slotOf(connection->disconnect());
    clock.advance(Millis(100));
    ASSERT_TRUE(done.isDone());
    EXPECT_EQ(connection->status(), ProcessorStatus::scanning);
    EXPECT_FALSE(connection->controller());
    EXPECT_TRUE(connection->isSearching());
    EXPECT_FALSE(central->isConnected(lumetraId));
}

TEST_F(Connection, SearchFailuresGiveTheKindsText) {
    central->scanStartFailure = platform::BleError(platform::BleErrorCode::adapterOff, "off");
    connection->startScan();
    EXPECT_EQ(connection->status(), ProcessorStatus::failed);
    EXPECT_EQ(connection->scanFailure(), ProcessorLinkErrorKind::bluetoothOff);
    // The text comes from the kind of failure, not from the message "off" that the adapter gave.
    EXPECT_EQ(*connection->error(), "Bluetooth is turned off. Turn it on and search again.");
}

// The results are read without advancing the clock, so each password call has to finish at once.
TEST_F(Connection, PasswordsAreSavedAndForgotten) {
    EXPECT_FALSE(slotOf(connection->hasSavedPassword(lumetraId)).result());
    slotOf(connection->savePassword(lumetraId, "2468"));
    EXPECT_TRUE(slotOf(connection->hasSavedPassword(lumetraId)).result());
    slotOf(connection->forgetPassword(lumetraId));
    EXPECT_FALSE(slotOf(connection->hasSavedPassword(lumetraId)).result());
}

}  // namespace
}  // namespace quorvalen::testing
