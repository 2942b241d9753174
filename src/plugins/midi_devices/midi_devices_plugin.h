/*
 * Declares the registration of the MIDI devices with the plugin registrar.
 */
#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

void registerMidiDevicesPlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
