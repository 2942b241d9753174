#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

// Registration functions of the plug-ins that are not built yet. Each registers nothing, so its
// slot in the registry stays empty and the module's callers take their neutral value.
namespace quorvalen::host {

void registerCloudDocumentsPlugin(platform::PluginRegistrar& registrar);
void registerCloudAuthPlugin(platform::PluginRegistrar& registrar);
void registerCloudCorePlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::host
