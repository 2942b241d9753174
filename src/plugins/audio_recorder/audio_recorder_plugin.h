#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

// Fills the registry's audio recorder slot with the QtMultimedia recorder.
void registerAudioRecorderPlugin(quorvalen::platform::PluginRegistrar& registrar);
