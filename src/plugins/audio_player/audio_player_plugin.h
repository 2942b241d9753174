#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

// Fills the registry's audio player slot with the QtMultimedia media player.
void registerAudioPlayerPlugin(quorvalen::platform::PluginRegistrar& registrar);
