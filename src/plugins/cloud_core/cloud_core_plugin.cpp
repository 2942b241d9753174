/*
 * Registers the shared default app, so a repeated call leaves the same instance in place.
 */
#include "cloud_core/cloud_core_plugin.h"

#include "cloud_core/cloud_app.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerCloudCorePlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().cloudCore = CloudApp::defaultApp();
}

}  // namespace quorvalen::plugins
