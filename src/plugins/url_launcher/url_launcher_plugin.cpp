/*
 * Puts a newly made DesktopUrlLauncher into the registry's urlLauncher slot, held by shared
 * pointer.
 */
#include "url_launcher/url_launcher_plugin.h"

#include <memory>

#include "platform/plugin_registry.h"
#include "url_launcher/desktop_url_launcher.h"

namespace quorvalen::plugins {

void registerUrlLauncherPlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().urlLauncher = std::make_shared<DesktopUrlLauncher>();
}

}  // namespace quorvalen::plugins
