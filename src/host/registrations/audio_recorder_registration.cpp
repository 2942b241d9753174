#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for the audio recorder yet: the registry's slot stays empty.
void registerAudioRecorderPlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
