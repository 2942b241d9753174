#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

// Fills the registry's audio player slot with the player that decodes with QtMultimedia and plays through PortAudio.
void registerAudioPlayerPlugin(quorvalen::platform::PluginRegistrar& registrar);
