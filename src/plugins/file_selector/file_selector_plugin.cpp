/*
 * Puts a new QtFileSelector into the registry's fileSelector slot, where a shared pointer keeps it
 * alive.
 */
#include "file_selector/file_selector_plugin.h"

#include <memory>

#include "file_selector/qt_file_selector.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerFileSelectorPlugin(platform::PluginRegistrar& registrar) {
    registrar.registry().fileSelector = std::make_shared<QtFileSelector>();
}

}  // namespace quorvalen::plugins
