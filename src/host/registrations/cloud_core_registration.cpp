#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for the cloud core yet: the registry's slot stays empty.
void registerCloudCorePlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
