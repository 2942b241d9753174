#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for the audio player yet: the registry's slot stays empty.
void registerAudioPlayerPlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
