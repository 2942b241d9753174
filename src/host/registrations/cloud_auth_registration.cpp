#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for cloud authentication yet: the registry's slot stays empty.
void registerCloudAuthPlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
