#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

// Fills the registry's video player slot with the QtMultimedia player.
void registerVideoPlayerPlugin(quorvalen::platform::PluginRegistrar& registrar);
