/*
 * Checks how scan results become a list of processors, how scan failures are sorted into kinds,
 * and how a running search serves its listeners. The first tests call static functions on prepared
 * data. The later ones use the link fixture, where a scan lasts fifteen virtual seconds and a
 * listener hears of either a failure or the end. One last test runs a link that has no central at
 * all.
 */
#include "link_fixture.h"
#include "screens/device_control/models/processor_profile.h"

namespace quorvalen::testing {
namespace {

using platform::BleError;
using platform::BleErrorCode;
using platform::BleScanResult;

const QString kService = BleProcessorLink::service;

// The name table stands for names known to the system. An id missing from it gives an empty
// string.
QList<DiscoveredProcessor> listOf(const QList<BleScanResult>& results, QHash<QString, QString> names = {}) {
    return BleProcessorLink::discoveredProcessors(results, [names](const QString& id) { return names.value(id); });
}

// Device 1 is kept for its name and device 2 only for its service, so it has no profile. Device 3
// has the same name as 2 but no service and is dropped. Device 4 advertises a blank name, so the
// known name is used, with its outer spaces removed.
TEST(ProcessorSearch, RecognisesProcessorsByNameOrService) {
    const auto found = listOf({{"1", "Nimbra Sarvik", {}, -50},
                               {"2", "DSP-4000", {kService}, -60},
                               {"3", "DSP-4000", {}, -40},
                               {"4", "  ", {}, -70},
                               {"5", "Headphones", {"0000180f-0000-1000-8000-00805f9b34fb"}, -30}},
                              {{"4", " Nimbra Lumetra "}});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].profile, &ProcessorProfile::sarvik());
    EXPECT_EQ(found[1].remoteId, "2");
    EXPECT_EQ(found[1].profile, nullptr);
    EXPECT_EQ(found[2].name, "Nimbra Lumetra");
    EXPECT_EQ(found[2].profile, &ProcessorProfile::lumetra());
}

// The newer result takes over the old position, so the entry for 1 stays first and only its signal
// changes, from -90 to -45.
TEST(ProcessorSearch, ALaterResultForTheSameDeviceReplacesItInPlace) {
    const auto found = listOf({{"1", "Nimbra Sarvik", {}, -90}, {"2", "Nimbra Lumetra", {}, -60},
                               {"1", "Nimbra Sarvik", {}, -45}});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].remoteId, "1");
    EXPECT_EQ(found[0].rssi, -45);
}

// The device without a profile goes last although it is the strongest at -40; between the two
// known ones, -60 comes before -80.
TEST(ProcessorSearch, SortsProfilesFirstThenStrongestSignal) {
    QList<DiscoveredProcessor> list{{"a", "unknown", -40, nullptr},
                                    {"b", "Nimbra Sarvik", -80, &ProcessorProfile::sarvik()},
                                    {"c", "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}};
    sortFoundProcessors(list);
    EXPECT_EQ(list[0].remoteId, "c");
    EXPECT_EQ(list[1].remoteId, "b");
    EXPECT_EQ(list[2].remoteId, "a");
}

TEST(ProcessorSearch, MapsErrorsToKinds) {
    using K = ProcessorLinkErrorKind;
    // The error code is the same general one throughout, so the text alone decides. Upper and
    // lower case do not matter, and a text that matches nothing, such as the GATT error, becomes
    // scanFailed.
    const std::vector<std::pair<QString, K>> cases{
        {"Bluetooth adapter is off", K::bluetoothOff},
        {"Missing PERMISSION to scan", K::permissionDenied},
        {"Access denied", K::permissionDenied},
        {"Location services are disabled", K::locationServicesOff},
        {"CBManagerStateUnauthorized", K::bluetoothNotAuthorized},
        {"needs ACCESS_FINE_LOCATION", K::locationPermissionDenied},
        {"BLE not supported here", K::bluetoothUnavailable},
        {"no bluetooth adapter", K::bluetoothUnavailable},
        {"Bluetooth must be turned on", K::bluetoothOff},
        {"GATT error 133", K::scanFailed},
    };
    for (const auto& [text, kind] : cases) {
        const ProcessorLinkError error = BleProcessorLink::scanError(BleError(BleErrorCode::operationFailed, text));
        EXPECT_EQ(error.kind(), kind) << text.toStdString();
        EXPECT_EQ(error.message(), text);
    }
    // A specific code decides whatever the text says, and an error that already has a kind keeps
    // it.
    EXPECT_EQ(BleProcessorLink::scanError(BleError(BleErrorCode::adapterOff, "whatever")).kind(), K::bluetoothOff);
    EXPECT_EQ(BleProcessorLink::scanError(ProcessorLinkError("x", K::bluetoothUnavailable)).kind(),
              K::bluetoothUnavailable);
}

// Collects what a listener is told. The callbacks point back to this object, so it must outlive
// the subscription; the tests declare it first for that reason.
struct SearchEvents {
    QList<QList<DiscoveredProcessor>> lists;
    std::optional<ProcessorLinkError> failure;
    int ended = 0;
    ScanListener listener() {
        return {[this](const QList<DiscoveredProcessor>& list) { lists << list; },
                [this](const ProcessorLinkError& error) { failure = error; }, [this] { ++ended; }};
    }
};

using Search = LinkFixture;

TEST_F(Search, ScansFifteenSecondsAndEndsOnce) {
    SearchEvents events;
    Subscription search = link->scan(events.listener());
    EXPECT_EQ(central->scanStarts(), 1);
    EXPECT_TRUE(central->isScanning());
    central->setScanResults({FakeBleCentral::advertisement("x", "Nimbra Lumetra", -60)});
    ASSERT_EQ(events.lists.size(), 1);
    EXPECT_EQ(events.lists[0][0].profile, &ProcessorProfile::lumetra());
    // One millisecond before the limit the search is still open; the next one ends it.
    clock.advance(Millis(14999));
    EXPECT_EQ(events.ended, 0);
    clock.advance(Millis(1));
    EXPECT_EQ(events.ended, 1);
    EXPECT_FALSE(events.failure);
}

// Cancelling only removes the listener. The scan itself runs on to its fifteen seconds, and the
// listener is not told of the end.
TEST_F(Search, AListenerThatLeavesLeavesTheRadioScanning) {
    SearchEvents events;
    Subscription search = link->scan(events.listener());
    search.cancel();
    central->setScanResults({FakeBleCentral::advertisement("x", "Nimbra Lumetra", -60)});
    EXPECT_TRUE(events.lists.isEmpty());
    EXPECT_TRUE(central->isScanning());
    clock.advance(Millis(15000));
    EXPECT_FALSE(central->isScanning());
    EXPECT_EQ(events.ended, 0);
}

TEST_F(Search, ASecondSearchJoinsTheRunningScan) {
    SearchEvents first, second;
    Subscription a = link->scan(first.listener());
    clock.advance(Millis(5000));
    Subscription b = link->scan(second.listener());
    EXPECT_EQ(central->scanStarts(), 1);
    // 5000 and 10000 make up the fifteen seconds of the first scan. Both listeners end together,
    // so the one that joined late has had only ten.
    clock.advance(Millis(10000));
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(second.ended, 1);
}

// A scan that stops while the adapter is off is reported as a failure, and the normal end is not
// reported on top of it.
TEST_F(Search, AnAdapterThatTurnsOffFailsTheSearch) {
    SearchEvents events;
    Subscription search = link->scan(events.listener());
    central->setAdapterState(platform::BleAdapterState::off);
    central->endScan();
    ASSERT_TRUE(events.failure);
    EXPECT_EQ(events.failure->kind(), ProcessorLinkErrorKind::bluetoothOff);
    EXPECT_EQ(events.failure->message(), "the adapter stopped the scan: off");
    EXPECT_EQ(events.ended, 0);
}

TEST_F(Search, AFailedStartOrResultStreamFailsOnce) {
    central->scanStartFailure = BleError(BleErrorCode::unavailable, "Bluetooth LE is not available");
    SearchEvents events;
    Subscription search = link->scan(events.listener());
    // The failure is already there when scan returns, without the clock moving.
    ASSERT_TRUE(events.failure);
    EXPECT_EQ(events.failure->kind(), ProcessorLinkErrorKind::bluetoothUnavailable);

    // The failure has to be taken away, or the next scan could not start either.
    central->scanStartFailure.reset();
    SearchEvents streamed;
    Subscription again = link->scan(streamed.listener());
    central->failScanResults(BleError(BleErrorCode::operationFailed, "Permission denied"));
    // A second delivery would overwrite the stored failure with another kind, so permissionDenied
    // below proves that only the first one was passed on.
    central->failScanResults(BleError(BleErrorCode::operationFailed, "again"));
    ASSERT_TRUE(streamed.failure);
    EXPECT_EQ(streamed.failure->kind(), ProcessorLinkErrorKind::permissionDenied);
    clock.advance(Millis(15000));
    EXPECT_EQ(streamed.ended, 0);
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

// Without a central, both calls fail at once through their usual channels, the failure callback
// and the task's error, and no clock is advanced.
TEST(AbsentCentral, ASearchFailsAsUnavailableAndAConnectFails) {
    VirtualScheduler clock;
    auto link = BleProcessorLink::create(nullptr, clock);
    std::optional<ProcessorLinkError> failure;
    Subscription search = link->scan({{}, [&](const ProcessorLinkError& error) { failure = error; }, {}});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), ProcessorLinkErrorKind::bluetoothUnavailable);
    auto connecting = slotOf(link->connect("x"));
    ASSERT_TRUE(connecting.isDone());
    EXPECT_TRUE(connecting.error());
    EXPECT_FALSE(link->isConnected());
}

}  // namespace
}  // namespace quorvalen::testing
