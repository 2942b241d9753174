/*
 * Declares the share registration; a forward declaration of the registrar is enough.
 */
#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

void registerSharePlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
