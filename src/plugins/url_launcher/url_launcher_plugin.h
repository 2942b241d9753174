/*
 * Declares the URL launcher registration; a forward declaration of the registrar is enough.
 */
#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

void registerUrlLauncherPlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
