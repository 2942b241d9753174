#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

// Registers the process's cloud app as the cloud core.
void registerCloudCorePlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
