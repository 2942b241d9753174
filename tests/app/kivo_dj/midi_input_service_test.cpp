/*
 * Runs MidiInputService over a scripted platform whose devices, errors and connects the test
 * controls. A scan lists the wired devices that have inputs, opens the enabled ones and publishes
 * the list if it changed; a change of the setup starts another scan. The rig records what the
 * service emits, and order keeps lists and releases in a single sequence so that their relative
 * order can be checked. The last tests stop or destroy the service while a connect is pending,
 * where a scan would otherwise resume too late.
 */
#include <gtest/gtest.h>

#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "scripted_midi_platform.h"
#include "sound_path_rig.h"
#include "support/run_task.h"

namespace quorvalen {
namespace {

using testing::ScriptedMidiPlatform;
using testing::runTask;

// The service over a scripted platform, with everything it publishes recorded.
struct ServiceRig {
    ScriptedMidiPlatform platform;
    QStringList errors;
    QList<QList<MidiInputInfo>> lists;
    QList<MidiEvent> events;
    QStringList released;
    // "released <key>" and "list <n>" in emission order.
    QStringList order;
    // Declared last and so destroyed first, while the platform it uses and the lists its handlers
    // write to still exist.
    std::unique_ptr<MidiInputService> service;

    void make(QSet<QString> disabled = {}) {
        // The callbacks here and below capture the rig itself, so a rig must not be moved or
        // copied once make has run. They are connected before the test calls start, so the first
        // list is recorded as well.
        service = std::make_unique<MidiInputService>(
            std::move(disabled),
            [this](std::exception_ptr error) { errors << errorText(error); }, platform);
        QObject::connect(service.get(), &MidiInputService::inputsChanged, [this](const QList<MidiInputInfo>& inputs) {
            lists << inputs;
            order << QStringLiteral("list %1").arg(inputs.size());
        });
        QObject::connect(service.get(), &MidiInputService::eventReceived, [this](const MidiEvent& e) { events << e; });
        QObject::connect(service.get(), &MidiInputService::released, [this](const QString& key) {
            released << key;
            order << "released " + key;
        });
    }
    // An exception_ptr gives up its text only by being rethrown. Something not derived from
    // std::exception would pass through to the caller.
    static QString errorText(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    // Writes each input as its key followed by its state, such as "a#1 disabled" or "c#0 open". A
    // bare key such as "d#0" is an input that is enabled but could not be opened.
    QStringList keysOf(const QList<MidiInputInfo>& list) const {
        QStringList keys;
        for (const auto& info : list)
            keys << info.input.sessionInput() + (info.enabled ? "" : " disabled") + (info.open ? " open" : "");
        return keys;
    }
};

TEST(MidiInputServiceTest, ListsWiredControllersAndConnectsTheEnabledOnes) {
    ServiceRig rig;
    auto ble = ScriptedMidiPlatform::wired("ble", "Air");
    ble.kind = platform::MidiDeviceKind::bluetoothLe;
    auto network = ScriptedMidiPlatform::wired("net", "Session");
    network.kind = platform::MidiDeviceKind::network;
    // Three of these six devices get listed: the Bluetooth LE one, the network one and the one
    // without inputs fall away. Device a has the inputs 3 and 1 and is listed once, as a#1, so the
    // lower number wins over the order given.
    rig.platform.list = {ScriptedMidiPlatform::wired("a", "DJ Control", {3, 1}), ble, network,
                         ScriptedMidiPlatform::wired("mute", "Keys", {}), ScriptedMidiPlatform::wired("b", "DJ Control", {1}),
                         ScriptedMidiPlatform::wired("c", "Pad")};
    rig.make({QStringLiteral("DJ Control#1")});
    runTask(rig.service->start());
    ASSERT_EQ(rig.lists.size(), 1);
    EXPECT_EQ(rig.keysOf(rig.lists[0]), QStringList({"a#1 disabled", "b#1 disabled", "c#0 open"}))
        << "two identical devices share a stable key and are both disabled";
    EXPECT_EQ(rig.platform.log, QStringList({"connect c"}));

    // A control change whose last byte 0x40 arrives as data2 = 64. The same bytes from the
    // disabled a and from the unknown x are dropped, and so is the lone timing byte 0xF8 from the
    // open c.
    rig.platform.send("c", {0xB0, 0x07, 0x40});
    rig.platform.send("a", {0xB0, 0x07, 0x40});
    rig.platform.send("x", {0xB0, 0x07, 0x40});
    rig.platform.send("c", {0xF8});
    ASSERT_EQ(rig.events.size(), 1) << "only the open input's decodable packets become events";
    EXPECT_EQ(rig.events[0].input.id, "c");
    EXPECT_EQ(rig.events[0].data2, 64);

    rig.platform.changeSetup();
    testing::settle();
    EXPECT_EQ(rig.lists.size(), 1) << "the same list seen twice publishes once";

    // Takes away c, the only open device. Its release has to be published before the shorter list,
    // so that receivers hear of the loss while the input is still in the list they know.
    rig.platform.list.removeLast();
    rig.platform.changeSetup();
    testing::settle();
    EXPECT_EQ(rig.order, QStringList({"list 3", "released c#0", "list 2"}));
    EXPECT_EQ(rig.platform.log, QStringList({"connect c", "disconnect c"}));

    runTask(rig.service->stop());
    EXPECT_FALSE(rig.platform.listening());
    EXPECT_EQ(rig.order.last(), "list 0");
}

TEST(MidiInputServiceTest, WithoutAnImplementationNothingIsListedOrListened) {
    ServiceRig rig;
    rig.platform.reason = MidiUnavailable::noImplementation;
    rig.platform.list = {ScriptedMidiPlatform::wired("c", "Pad")};
    rig.make();
    runTask(rig.service->start());
    EXPECT_EQ(rig.service->unavailable(), MidiUnavailable::noImplementation);
    // The reason is looked at before the platform is asked for devices, so not even one listing
    // happens.
    EXPECT_EQ(rig.platform.listings, 0);
    EXPECT_FALSE(rig.platform.listening());
    EXPECT_TRUE(rig.lists.isEmpty());

    // Found while listing devices: the service gives up and publishes an empty list once.
    ServiceRig later;
    later.platform.list = {ScriptedMidiPlatform::wired("c", "Pad")};
    later.make();
    runTask(later.service->start());
    // This error is taken to mean that there is no implementation, so it sets unavailable and ends
    // the listening. It does not reach the error callback, unlike the plain runtime_error in the
    // next test.
    later.platform.listError = std::make_exception_ptr(platform::MidiPlatformError("channel-error", "gone"));
    later.platform.changeSetup();
    testing::settle();
    EXPECT_EQ(later.service->unavailable(), MidiUnavailable::noImplementation);
    EXPECT_FALSE(later.platform.listening());
    // The first list, with one device, came from start; the second is the empty one.
    ASSERT_EQ(later.lists.size(), 2);
    EXPECT_TRUE(later.lists[1].isEmpty());
    EXPECT_TRUE(later.errors.isEmpty());
}

TEST(MidiInputServiceTest, FailuresOfListingAndConnectingAreReportedAndTheServiceGoesOn) {
    ServiceRig rig;
    rig.platform.list = {ScriptedMidiPlatform::wired("c", "Pad"), ScriptedMidiPlatform::wired("d", "Deck")};
    // The refused connect does not end the scan: c is opened, and d stays in the list as enabled
    // but not open.
    rig.platform.failingConnects = {QStringLiteral("d")};
    rig.make();
    runTask(rig.service->start());
    EXPECT_EQ(rig.keysOf(rig.service->inputs()), QStringList({"c#0 open", "d#0"}));
    EXPECT_EQ(rig.errors, QStringList({"cannot open d"}));

    // A listing that fails after a setup change reaches the error callback; the next change scans.
    rig.platform.listError = std::make_exception_ptr(std::runtime_error("listing failed"));
    rig.platform.changeSetup();
    testing::settle();
    EXPECT_EQ(rig.errors.last(), "listing failed");
    rig.platform.listError = nullptr;
    // With both faults cleared the next scan tries d again, while c has stayed open through the
    // failed listing.
    rig.platform.failingConnects.clear();
    rig.platform.changeSetup();
    testing::settle();
    EXPECT_EQ(rig.keysOf(rig.service->inputs()), QStringList({"c#0 open", "d#0 open"}));

    // A listing error at start fails the start.
    ServiceRig failing;
    failing.platform.listError = std::make_exception_ptr(std::runtime_error("no list"));
    failing.make();
    EXPECT_THROW(runTask(failing.service->start()), std::runtime_error);
}

TEST(MidiInputServiceTest, AStopDuringAConnectDisconnectsAndPublishesNothing) {
    ServiceRig rig;
    rig.platform.list = {ScriptedMidiPlatform::wired("c", "Pad")};
    // Keeps the connect pending, so start is suspended in the middle of its scan when stop is
    // called.
    rig.platform.connectGate.emplace();
    rig.make();
    // start cannot finish until the gate is completed, so it is only begun here and its end is
    // checked through done.
    auto started = testing::beginVoid(rig.service->start());
    testing::settle();
    EXPECT_EQ(rig.platform.log, QStringList({"connect c"}));
    runTask(rig.service->stop());
    // The connect succeeds after the stop, and without a disconnect the device would stay open
    // with nobody using it. No list had been published yet, and this stop sends out no empty one,
    // unlike the stop in the first test.
    rig.platform.connectGate->complete();
    testing::settle();
    EXPECT_TRUE(started->done);
    EXPECT_EQ(rig.platform.log, QStringList({"connect c", "disconnect c"}));
    EXPECT_TRUE(rig.lists.isEmpty());
}

// A hot-plug rescan runs detached: destroying the service while it waits must leave it nothing
// to resume into (the device's connect finishing afterwards touches neither service nor platform).
TEST(MidiInputServiceTest, DestroyingTheServiceDuringAHotPlugRescanEndsTheRescan) {
    ServiceRig rig;
    rig.make();
    runTask(rig.service->start());
    // The device appears only after start has returned, so its connect belongs to the rescan and
    // not to start.
    rig.platform.list = {ScriptedMidiPlatform::wired("c", "Pad")};
    rig.platform.connectGate.emplace();
    rig.platform.changeSetup();
    testing::settle();
    ASSERT_EQ(rig.platform.log, QStringList({"connect c"}));
    rig.service.reset();
    rig.platform.connectGate->complete();
    testing::settle();
    // Nothing follows the connect here: after a stop a disconnect came, but a destroyed service
    // leaves no one to ask for it.
    EXPECT_EQ(rig.platform.log, QStringList({"connect c"}));
    EXPECT_TRUE(rig.lists.isEmpty());
    EXPECT_TRUE(rig.errors.isEmpty());
}

}  // namespace
}  // namespace quorvalen
