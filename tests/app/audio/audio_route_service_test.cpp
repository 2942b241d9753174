/*
 * Tests how the route service reduces a list of session devices to one route and how it reports
 * the active output to watchers. The fixture hands the service a device reader and a change
 * subscription, both backed by plain fields, so a test sets the devices, fires the change callback
 * and counts what was read, subscribed or cancelled. An output published by the engine wins over
 * the device reading, which takes over once the engine's value is withdrawn. The last test uses
 * the shared instance, which reports unknown here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "services/audio_route_service.h"

using namespace quorvalen;
using T = AudioSessionDeviceType;

namespace {

struct RouteFixture : ::testing::Test {
    QList<AudioSessionDevice> devices;
    bool readerThrows = false;
    int reads = 0;
    int subscriptions = 0;
    int cancellations = 0;
    std::function<void()> change;
    // Declared after the counters and the stored callback, so it is destroyed before them: its
    // lambdas write to those fields through this.
    AudioRouteService service{[this] {
                                  ++reads;
                                  if (readerThrows) throw std::runtime_error("session gone");
                                  return devices;
                              },
                              [this](std::function<void()> onChange) {
                                  ++subscriptions;
                                  change = std::move(onChange);
                                  return std::function<void()>([this] { ++cancellations; });
                              }};
    const ActiveAudioOutput engine{OutputKind::speaker, QString("Fake output"), 2, std::nullopt};
};

}  // namespace

TEST(AudioRouteClassify, Cases) {
    // The mixed lists pin the precedence: bluetooth beats wired, and both wired and other beat the
    // built-in speaker. An empty list is unknown, not other.
    const std::pair<QList<T>, AudioOutputRoute> cases[] = {
        {{}, AudioOutputRoute::unknown},
        {{T::wiredHeadphones, T::bluetoothA2dp}, AudioOutputRoute::bluetooth},
        {{T::builtInSpeaker, T::hdmi}, AudioOutputRoute::wired},
        {{T::builtInSpeaker}, AudioOutputRoute::speaker},
        {{T::builtInSpeaker, T::builtInEarpiece}, AudioOutputRoute::speaker},
        {{T::other}, AudioOutputRoute::other},
        {{T::builtInSpeaker, T::other}, AudioOutputRoute::other},
    };
    for (const auto& [types, route] : cases) EXPECT_EQ(AudioRouteService::classifyOutputs(types), route);
    EXPECT_EQ(toString(AudioOutputRoute::bluetooth), "AudioOutputRoute.bluetooth");
    EXPECT_LT(int(OutputKind::cable), int(OutputKind::speaker));
}

TEST_F(RouteFixture, CurrentRouteUsesOutputsOnlyAndIsUnknownOnError) {
    // The third field tells outputs (true) from inputs (false). If the input counted, the A2DP
    // entry would turn the route into bluetooth.
    devices = {{T::builtInSpeaker, "Speaker", true, 2}, {T::bluetoothA2dp, "Headset mic", false, 1}};
    EXPECT_EQ(service.currentOutputRoute(), AudioOutputRoute::speaker);
    readerThrows = true;
    EXPECT_EQ(service.currentOutputRoute(), AudioOutputRoute::unknown);
}

TEST_F(RouteFixture, WatchersGetEngineOutputFirstAndOnlyChanges) {
    devices = {{T::usbAudio, "Interface", true, 4}};
    service.publishFromEngine(engine);
    std::vector<ActiveAudioOutput> seen;
    auto watch = service.watchActiveOutput([&](const ActiveAudioOutput& o) { seen.push_back(o); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], engine);
    // With an engine output at hand, the first report must come without calling the device reader.
    EXPECT_EQ(reads, 0);
    service.publishFromEngine(engine);
    EXPECT_EQ(seen.size(), 1u);
    // Withdrawing the engine's value makes the service fall back to the devices, here the
    // 4-channel USB interface.
    service.publishFromEngine(std::nullopt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (ActiveAudioOutput{OutputKind::usbInterface, QString("Interface"), 4, std::nullopt}));
    EXPECT_EQ(seen[1].toString(), "ActiveAudioOutput(OutputKind.usbInterface, Interface, 4 ch)");
    change();  // device set changed, same reading: nothing sent
    EXPECT_EQ(seen.size(), 2u);
    devices = {};
    change();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], ActiveAudioOutput::unknown());
}

TEST_F(RouteFixture, OneDevicesSubscriptionForAllWatchers) {
    std::vector<ActiveAudioOutput> a, b;
    auto first = service.watchActiveOutput([&](const ActiveAudioOutput& o) { a.push_back(o); });
    auto second = service.watchActiveOutput([&](const ActiveAudioOutput& o) { b.push_back(o); });
    EXPECT_EQ(subscriptions, 1);
    service.publishFromEngine(engine);
    // Two each: the device reading sent on subscribing (no devices, so unknown), then the engine's
    // output.
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 2u);
    // The device subscription is shared, so it may be cancelled only when the last watcher goes; a
    // later watcher then subscribes afresh.
    first.reset();
    EXPECT_EQ(cancellations, 0);
    second.reset();
    EXPECT_EQ(cancellations, 1);
    auto third = service.watchActiveOutput([](const ActiveAudioOutput&) {});
    EXPECT_EQ(subscriptions, 2);
}

TEST_F(RouteFixture, FailedReadingCarriesTheError) {
    readerThrows = true;
    std::vector<ActiveAudioOutput> seen;
    auto watch = service.watchActiveOutput([&](const ActiveAudioOutput& o) { seen.push_back(o); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, OutputKind::unknown);
    // The text is the what() of the exception the reader threw, so a failed reading can be told
    // from an empty device list.
    EXPECT_EQ(seen[0].readError, QString("session gone"));
}

TEST(AudioRouteShared, HasNoNativeSessionHere) {
    auto& shared = AudioRouteService::shared();
    EXPECT_EQ(&shared, &AudioRouteService::shared());
    EXPECT_EQ(shared.currentOutputRoute(), AudioOutputRoute::unknown);
    std::vector<ActiveAudioOutput> seen;
    auto watch = shared.watchActiveOutput([&](const ActiveAudioOutput& o) { seen.push_back(o); });
    EXPECT_EQ(seen, std::vector<ActiveAudioOutput>{ActiveAudioOutput::unknown()});
}
