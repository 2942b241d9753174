#include "registrations/registrations.h"

namespace quorvalen::host {

// No native side for the cloud document database yet: the registry's slot stays empty.
void registerCloudDocumentsPlugin(platform::PluginRegistrar&) {}

}  // namespace quorvalen::host
