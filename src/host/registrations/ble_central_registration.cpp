#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for the Bluetooth LE central yet: the registry's slot stays empty.
void registerBleCentralPlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
