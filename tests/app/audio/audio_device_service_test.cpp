/*
 * Checks how the audio device service combines inputs from the recorder with devices from the
 * native gateway, picks and stores a selection, and keeps the measurement and reference routings
 * valid for it. A test fills the fakes and the preference file first, then builds a service:
 * initialising reads what is stored, and loading the devices corrects it against the list found.
 * Results are read both from the service and from the preferences, since a correction has to be
 * written back. Some tests go through the provider, which wraps the service and signals changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "fake_gateway.h"
#include "support/fake_audio_plugins.h"
#include "services/audio_device_provider.h"

using namespace quorvalen;
using quorvalen::testing::FakeGateway;
using quorvalen::testing::FakeRecorderFactory;

namespace {

// The preferences outlive the services a test builds, so a second service starts from what the
// first one stored. The directory is declared before the store and so is removed after it.
struct DeviceFixture : ::testing::Test {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    std::shared_ptr<FakeRecorderFactory> recorders = std::make_shared<FakeRecorderFactory>();
    FakeGateway gateway;
    bool gatewayPresent = true;

    // The gateway flag is read here, so a test must clear it before asking for a service. Without
    // the gateway, the bindings are opened from a folder that does not exist, which takes the real
    // path for a missing library.
    std::unique_ptr<AudioDeviceService> makeService() {
        auto ffi = gatewayPresent ? gateway.service()
                                  : std::make_unique<AudioDevicesFfiService>(
                                        [] { return AudioDevicesBindings::openFrom("/nonexistent-folder"); });
        return std::make_unique<AudioDeviceService>(recorders, &prefs, std::move(ffi));
    }
    std::unique_ptr<AudioDeviceService> loaded() {
        auto service = makeService();
        service->initialize();
        service->loadDevices();
        return service;
    }
    // Reads the preference text itself, so a routing corrected in memory but never saved would be
    // noticed.
    std::optional<ChannelRouting> storedRouting(const char* key) {
        const auto text = prefs.getString(key);
        if (!text) return std::nullopt;
        return ChannelRouting::fromMap(nlohmann::json::parse(*text));
    }
    // The empty name of the second input is deliberate: it must be listed as "Unknown Device".
    void twoRecorderInputs() { recorders->state->devices = {{"in-a", "Scarlett 2i2 USB"}, {"in-b", ""}}; }
};

}  // namespace

TEST_F(DeviceFixture, WithoutTheGatewayTheOnlyOutputIsThePlaceholder) {
    gatewayPresent = false;
    twoRecorderInputs();
    AudioDeviceProvider provider(makeService());
    provider.initialize();
    EXPECT_TRUE(provider.isInitialized());
    EXPECT_EQ(provider.outputDevices(),
              (QList<AudioDevice>{{"default_output", "System Default Output", false, true}}));
    ASSERT_TRUE(provider.selectedOutputDevice());
    EXPECT_EQ(provider.selectedOutputDevice()->id, "default_output");
    EXPECT_EQ(provider.ffiService(), nullptr);
    // Recorder inputs do not depend on the gateway, so both are still listed.
    EXPECT_EQ(provider.inputDevices().size(), 2);
    EXPECT_EQ(provider.inputDevices()[1].name, "Unknown Device");
}

TEST_F(DeviceFixture, RecorderInputsGetNoDefaultAndAnUnknownSelectionFallsBackToTheFirst) {
    twoRecorderInputs();
    // The gateway offers an input marked as default, but a recorder that lists inputs takes
    // precedence, so "G" must not appear and no default is taken over.
    gateway.inputJson = R"([{"id":"G","name":"G","isDefault":true}])";
    prefs.setString(AudioDeviceService::kSelectedInputKey, "vanished");
    auto service = loaded();
    ASSERT_EQ(service->inputDevices().size(), 2);
    EXPECT_FALSE(service->inputDevices()[0].isDefault);
    EXPECT_FALSE(service->inputDevices()[1].isDefault);
    EXPECT_EQ(service->selectedInputDeviceId(), QString("in-a"));
    // The fallback replaces the stored id too, so the next start does not meet "vanished" again.
    EXPECT_EQ(prefs.getString(AudioDeviceService::kSelectedInputKey), "in-a");
}

TEST_F(DeviceFixture, GatewayInputsWhenTheRecorderListsNoneWithTheGatewayDefault) {
    gateway.inputJson = R"([{"id":"One","name":"One"},{"id":"Two","name":"Two"}])";
    // The default is matched by name and beats list order: "Two" is second, yet it is flagged and
    // selected.
    gateway.defaultInput = "Two";
    gateway.outputJson = R"([{"id":"Out1","name":"Out1"},{"id":"Out2","name":"Out2"}])";
    auto service = loaded();
    ASSERT_EQ(service->inputDevices().size(), 2);
    EXPECT_FALSE(service->inputDevices()[0].isDefault);
    EXPECT_TRUE(service->inputDevices()[1].isDefault);
    EXPECT_EQ(prefs.getString(AudioDeviceService::kSelectedInputKey), "Two");
    // No default output name: the first output is the default.
    EXPECT_TRUE(service->outputDevices()[0].isDefault);
    EXPECT_EQ(prefs.getString(AudioDeviceService::kSelectedOutputKey), "Out1");
    // Both routings are made for the selected input and stored.
    EXPECT_EQ(storedRouting(AudioDeviceService::kMeasurementRoutingKey), ChannelRouting::inputDevice("Two", ChannelSide::left));
    EXPECT_EQ(storedRouting(AudioDeviceService::kReferenceRoutingKey), ChannelRouting::inputDevice("Two", ChannelSide::right));
}

TEST_F(DeviceFixture, EmptyGatewayOutputListIsReplacedByThePlaceholder) {
    gateway.outputJson = "[]";
    auto service = loaded();
    EXPECT_EQ(service->outputDevices(), QList<AudioDevice>{AudioDeviceService::placeholderOutput()});
}

TEST_F(DeviceFixture, WithoutPermissionNothingIsListed) {
    twoRecorderInputs();
    recorders->state->permission = false;
    auto service = loaded();
    EXPECT_TRUE(service->inputDevices().isEmpty());
    // Outputs need no recording, yet a refused permission leaves them out too, without even the
    // placeholder.
    EXPECT_TRUE(service->outputDevices().isEmpty());
    EXPECT_FALSE(service->selectedInputDeviceId());
    // An exception from the permission request must come out as a plain refusal.
    recorders->state->permissionThrows = true;
    EXPECT_FALSE(service->requestPermissions());
}

TEST_F(DeviceFixture, SanitisingStoredRoutings) {
    twoRecorderInputs();
    const ChannelRouting bridge{ChannelSourceType::outputBridge, std::nullopt, std::nullopt};
    prefs.setString(AudioDeviceService::kSelectedInputKey, "in-b");
    // The device is gone but the side is still usable: the repaired routing moves to the selected
    // "in-b" and keeps the right channel.
    prefs.setString(AudioDeviceService::kMeasurementRoutingKey,
                    ChannelRouting::inputDevice("gone", ChannelSide::right).toJsonText());
    prefs.setString(AudioDeviceService::kReferenceRoutingKey, bridge.toJsonText());
    auto service = loaded();
    EXPECT_EQ(service->measurementRouting(), ChannelRouting::inputDevice("in-b", ChannelSide::right));
    EXPECT_EQ(storedRouting(AudioDeviceService::kMeasurementRoutingKey), ChannelRouting::inputDevice("in-b", ChannelSide::right));
    // The bridge names no device, so there is nothing to repair and it stays as stored for the
    // reference.
    EXPECT_EQ(service->referenceRouting(), bridge);

    // The bridge under the measurement key is not allowed.
    prefs.setString(AudioDeviceService::kMeasurementRoutingKey, bridge.toJsonText());
    auto second = loaded();
    // A bridge has no side to carry over, so the replacement takes the measurement's default,
    // left.
    EXPECT_EQ(second->measurementRouting(), ChannelRouting::inputDevice("in-b", ChannelSide::left));
}

TEST_F(DeviceFixture, UnreadableStoredRoutingIsNone) {
    // Valid JSON with a number where the device id should be text; the other key holds text that
    // is no JSON at all.
    prefs.setString(AudioDeviceService::kMeasurementRoutingKey, R"({"deviceId":7})");
    prefs.setString(AudioDeviceService::kReferenceRoutingKey, "{not json");
    auto service = makeService();
    // Stops short of loading the devices, which would create new routings and hide whether the
    // unreadable ones were dropped.
    service->initialize();
    EXPECT_FALSE(service->measurementRouting());
    EXPECT_FALSE(service->referenceRouting());
}

TEST_F(DeviceFixture, RoutingSettersWithAndWithoutInputs) {
    const ChannelRouting bridge{ChannelSourceType::outputBridge, std::nullopt, std::nullopt};
    auto empty = loaded();
    // The bridge needs no input device, so it is accepted with an empty list, while a routing to a
    // device is refused for both roles.
    EXPECT_TRUE(empty->setReferenceRouting(bridge));
    EXPECT_FALSE(empty->setMeasurementRouting(ChannelRouting::inputDevice("x", ChannelSide::left)));
    EXPECT_FALSE(empty->setReferenceRouting(ChannelRouting::inputDevice("x", ChannelSide::left)));

    twoRecorderInputs();
    auto service = loaded();
    // Accepted, but not stored as given: the measurement may not use the bridge, so it becomes the
    // selected input on the left channel.
    EXPECT_TRUE(service->setMeasurementRouting(bridge));
    EXPECT_EQ(service->measurementRouting(), ChannelRouting::inputDevice("in-a", ChannelSide::left));
    // Without a side, the reference is completed with its own default, right, and that completed
    // form is what gets stored.
    EXPECT_TRUE(service->setReferenceRouting(ChannelRouting{ChannelSourceType::inputDevice, QString("in-b"), std::nullopt}));
    EXPECT_EQ(service->referenceRouting(), ChannelRouting::inputDevice("in-b", ChannelSide::right));
    EXPECT_EQ(storedRouting(AudioDeviceService::kReferenceRoutingKey), ChannelRouting::inputDevice("in-b", ChannelSide::right));
}

TEST_F(DeviceFixture, SelectingAnInputTellsTheGatewayItsName) {
    twoRecorderInputs();
    auto service = loaded();
    EXPECT_FALSE(service->selectInputDevice("nope"));
    EXPECT_TRUE(service->selectInputDevice("in-a"));
    // The gateway is told the device's name and not the recorder's id "in-a".
    EXPECT_EQ(gateway.inputSelections.back(), "Scarlett 2i2 USB");
    gateway.setDeviceResult = -1;  // only logged
    EXPECT_TRUE(service->selectInputDevice("in-b"));
    // The gateway's refusal does not undo the choice: the new input is stored all the same.
    EXPECT_EQ(prefs.getString(AudioDeviceService::kSelectedInputKey), "in-b");
}

TEST_F(DeviceFixture, SelectKeepingSidesKeepsTheSidesApart) {
    twoRecorderInputs();
    struct Case {
        std::optional<ChannelSide> measurement, reference;
        ChannelSide expectedMeasurement, expectedReference;
    };
    // The measurement's side wins and the reference gives way. With both on left, the reference
    // moves to right; with the measurement on right and no side given for the reference, it ends
    // on left. The last row has no clash, so both sides stay.
    const Case cases[] = {
        {ChannelSide::right, std::nullopt, ChannelSide::right, ChannelSide::left},
        {ChannelSide::left, ChannelSide::left, ChannelSide::left, ChannelSide::right},
        {ChannelSide::right, ChannelSide::left, ChannelSide::right, ChannelSide::left},
    };
    for (const auto& c : cases) {
        // Each round reads the preferences left by the one before, which is why the measurement is
        // set again before the switch.
        AudioDeviceProvider provider(makeService());
        provider.initialize();
        provider.setMeasurementRouting({ChannelSourceType::inputDevice, QString("in-a"), c.measurement});
        if (c.reference) provider.setReferenceRouting(ChannelRouting::inputDevice("in-a", *c.reference));
        provider.selectInputKeepingSides("in-b");
        EXPECT_EQ(provider.selectedInputDeviceId(), QString("in-b"));
        EXPECT_EQ(provider.measurementRouting(), ChannelRouting::inputDevice("in-b", c.expectedMeasurement));
        EXPECT_EQ(provider.referenceRouting(), ChannelRouting::inputDevice("in-b", c.expectedReference));
    }
}

TEST_F(DeviceFixture, ProviderNotifiesAroundLoadingAndDisposesTheGatewayOnce) {
    twoRecorderInputs();
    AudioDeviceProvider provider(makeService());
    std::vector<bool> loadingSeen;
    // Records the loading flag at the moment of each signal, so the vector shows the order of
    // events and not just their number.
    QObject::connect(&provider, &AudioDeviceProvider::changed, [&] { loadingSeen.push_back(provider.isLoading()); });
    provider.initialize();
    EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false}));
    ASSERT_NE(provider.ffiService(), nullptr);
    EXPECT_FALSE(provider.selectInputDevice("missing"));
    // A refused selection still sends a signal, the third after the two from loading.
    EXPECT_EQ(loadingSeen.size(), 3u);
    provider.dispose();
    // The second call must release nothing again: the gateway and the recorder each count one.
    provider.dispose();
    EXPECT_EQ(gateway.uninitCalls, 1);
    EXPECT_EQ(recorders->state->disposed, 1);
}

TEST(LooksLikeInternalInput, KeywordRules) {
    struct Case {
        const char* id;
        const char* name;
        bool internal;
    };
    // The ids "dev1" and "x" occur with both results, so there the name decides. Blank id and name
    // count as internal, and spaces alone are blank. "Microphone" by itself is not enough, since
    // "USB Microphone" is external while "Microphone Array" is internal. "Built_in" must match
    // despite its underscore, and "interno" covers a name that is not English.
    const Case cases[] = {
        {"", "", true},
        {"  ", "", true},
        {"dev1", "USB Microphone", false},
        {"dev1", "Microphone Array", true},
        {"default_input", "", true},
        {"x", "Focusrite-Clarett", false},
        {"x", "Line In", false},
        {"x", "Built_in Mic", true},
        {"x", "Audio-Interface", false},
        {"x", "Microfone interno", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioDeviceService::looksLikeInternalInput(c.id, c.name), c.internal) << c.id << " / " << c.name;
}
