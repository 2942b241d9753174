/*
 * Puts a new RtMidiDevices, with its default back-ends and rescan interval, into the registry's
 * midiDevices slot.
 */
#include "midi_devices/midi_devices_plugin.h"

#include <memory>

#include "midi_devices/rtmidi_devices.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerMidiDevicesPlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().midiDevices = std::make_shared<RtMidiDevices>();
}

}  // namespace quorvalen::plugins
