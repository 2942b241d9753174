/*
 * Gives each native plug-in a registrar of its own, driven by one constant table. The loop walks
 * the table from top to bottom, asks the source for the registrar of each row's key and passes it
 * to that row's function. Which rows exist is settled at compile time: Windows has no video player
 * row, and the MIDI row needs the same macro as its include.
 */
#include "native_plugins.h"

#include "audio_player_plugin.h"
#include "audio_recorder_plugin.h"
#include "cloud_auth/cloud_auth_plugin.h"
#include "cloud_core/cloud_core_plugin.h"
#include "cloud_documents/cloud_documents_plugin.h"
#include "file_selector/file_selector_plugin.h"
#ifdef QUORVALEN_MIDI_DEVICES_PLUGIN
#include "midi_devices/midi_devices_plugin.h"
#endif
#include "register_bluetooth_le_plugin.h"
#include "permissions/permissions_plugin.h"
#include "platform/plugin_registry.h"
#include "share/share_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "video_player_plugin.h"

namespace quorvalen::host {
namespace {

// A new plug-in needs only its header and a row in the table; the loop stays as it is.
struct NativePlugin {
    const char* registrationKey;
    void (*registerWith)(platform::PluginRegistrar& registrar);
};

// In registration order.
constexpr NativePlugin kNativePlugins[] = {
    {"cloud_documents", plugins::registerCloudDocumentsPlugin},
    {"file_selector", plugins::registerFileSelectorPlugin},
    {"cloud_auth", plugins::registerCloudAuthPlugin},
    {"cloud_core", plugins::registerCloudCorePlugin},
    {"ble_central", ::registerBluetoothLePlugin},
    {"audio_player", ::registerAudioPlayerPlugin},
    {"permissions", plugins::registerPermissionsPlugin},
    {"audio_recorder", ::registerAudioRecorderPlugin},
    {"share", plugins::registerSharePlugin},
    {"url_launcher", plugins::registerUrlLauncherPlugin},
#ifndef _WIN32
    // Windows has no video player; the home cards keep their posters there.
    {"video_player", ::registerVideoPlayerPlugin},
#endif
#ifdef QUORVALEN_MIDI_DEVICES_PLUGIN
    {"midi_devices", plugins::registerMidiDevicesPlugin},
#endif
};

}  // namespace

// HostWindow::startModule calls this before the module's entry function, so the registration
// functions have run by the time the module is handed the registry.
void RegisterNativePlugins(platform::PluginRegistrarSource& source) {
    for (const NativePlugin& plugin : kNativePlugins)
        plugin.registerWith(source.registrarForKey(plugin.registrationKey));
}

}  // namespace quorvalen::host
