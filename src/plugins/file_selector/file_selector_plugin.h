/*
 * Declares the registration of the file selector with the plugin registrar.
 */
#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

void registerFileSelectorPlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
