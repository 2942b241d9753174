/*
 * Checks which native plug-ins are registered on this platform, in what order, and what each one
 * fills in. RegisterNativePlugins asks a recording source for a registrar per key and writes into
 * that registrar's registry. The source keeps the sequence of keys and a separate registry for
 * each key, so the test can compare the order first and then look at every expected plug-in's
 * slots on their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "native_plugins.h"
#include "platform/plugin_registry.h"

namespace quorvalen::host {
namespace {

// Gives every key its own registrar and registry, and records the order of the requests.
class RecordingRegistrarSource : public platform::PluginRegistrarSource {
public:
    // Hands out the same registry on each call, so what a plug-in sets during registration is
    // still there when filledBy reads it.
    class Registrar : public platform::PluginRegistrar {
    public:
        platform::PluginRegistry& registry() override { return registry_; }
        platform::PluginRegistry registry_;
    };

    // The key is noted before the lookup, so a key asked for twice appears twice in the list
    // although both requests share one registrar.
    platform::PluginRegistrar& registrarForKey(const std::string& key) override {
        keys.push_back(key);
        auto& registrar = registrars[key];
        if (!registrar)
            registrar = std::make_unique<Registrar>();
        return *registrar;
    }

    // The slots one key's registration filled.
    std::vector<std::string> filledBy(const std::string& key) const {
        // at() throws for a key that was never requested, so a plug-in that did not register fails
        // the test and is not mistaken for one that filled nothing.
        const platform::PluginRegistry& r = registrars.at(key)->registry_;
        std::vector<std::string> filled;
        if (r.cloudDocuments) filled.push_back("cloudDocuments");
        if (r.fileSelector) filled.push_back("fileSelector");
        if (r.cloudAuth) filled.push_back("cloudAuth");
        if (r.cloudCore) filled.push_back("cloudCore");
        if (r.bleCentral) filled.push_back("bleCentral");
        if (r.audioPlayer) filled.push_back("audioPlayer");
        if (r.permissions) filled.push_back("permissions");
        if (r.audioRecorder) filled.push_back("audioRecorder");
        if (r.share) filled.push_back("share");
        if (r.urlLauncher) filled.push_back("urlLauncher");
        // Slots that no expected entry names are listed too, so a plug-in that filled this one by
        // mistake would show an extra name.
        if (r.methodChannels) filled.push_back("methodChannels");
        if (r.videoPlayer) filled.push_back("videoPlayer");
        if (r.midiDevices) filled.push_back("midiDevices");
        // The names come in the fixed order of the checks above, not in the order the slots were
        // filled.
        return filled;
    }

    std::vector<std::string> keys;
    std::map<std::string, std::unique_ptr<Registrar>> registrars;
};

// The ten plug-ins of every desktop, then the video player where there is one (not on Windows) and the
// MIDI devices on Linux.
TEST(RegisterNativePluginsTest, RegistersThePluginsInOrderEachThroughItsOwnRegistrar) {
    RecordingRegistrarSource source;
    RegisterNativePlugins(source);

    std::vector<std::string> keys{"cloud_documents", "file_selector", "cloud_auth",     "cloud_core", "ble_central",
                                  "audio_player",    "permissions",   "audio_recorder", "share",      "url_launcher"};
#ifndef _WIN32
    keys.push_back("video_player");
#endif
#ifdef __linux__
    keys.push_back("midi_devices");
#endif
    // Comparing whole vectors catches a missing key, a duplicate and a changed order alike.
    EXPECT_EQ(source.keys, keys);

    // Each plug-in fills its own slot and no other.
    std::map<std::string, std::vector<std::string>> expected = {
        {"cloud_documents", {"cloudDocuments"}}, {"file_selector", {"fileSelector"}}, {"cloud_auth", {"cloudAuth"}},
        {"cloud_core", {"cloudCore"}},      {"ble_central", {"bleCentral"}},             {"audio_player", {"audioPlayer"}},
        {"permissions", {"permissions"}}, {"audio_recorder", {"audioRecorder"}},{"share", {"share"}},
        {"url_launcher", {"urlLauncher"}},
    };
#ifndef _WIN32
    expected["video_player"] = {"videoPlayer"};
#endif
#ifdef __linux__
    expected["midi_devices"] = {"midiDevices"};
#endif
    // A failed comparison does not stop the loop, so one run reports every plug-in with wrong
    // slots, each with its key.
    for (const auto& [key, filled] : expected)
        EXPECT_EQ(source.filledBy(key), filled) << key;
}

}  // namespace
}  // namespace quorvalen::host
