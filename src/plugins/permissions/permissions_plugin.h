/*
 * Declares the permissions registration against a forward-declared registrar, so including it
 * pulls in no platform header.
 */
#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

void registerPermissionsPlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
