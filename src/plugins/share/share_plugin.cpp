/*
 * Puts a newly made DesktopShare into the registry's share slot, held by shared pointer.
 */
#include "share/share_plugin.h"

#include <memory>

#include "platform/plugin_registry.h"
#include "share/desktop_share.h"

namespace quorvalen::plugins {

void registerSharePlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().share = std::make_shared<DesktopShare>();
}

}  // namespace quorvalen::plugins
