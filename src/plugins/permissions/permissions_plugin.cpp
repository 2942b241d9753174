/*
 * Puts a newly made DesktopPermissions into the registry's permissions slot, where it is reached
 * through the platform interface.
 */
#include "permissions/permissions_plugin.h"

#include <memory>

#include "permissions/desktop_permissions.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerPermissionsPlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().permissions = std::make_shared<DesktopPermissions>();
}

}  // namespace quorvalen::plugins
