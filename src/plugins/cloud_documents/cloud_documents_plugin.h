#pragma once

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

// Registers the document database over the process's cloud app.
void registerCloudDocumentsPlugin(platform::PluginRegistrar& registrar);

}  // namespace quorvalen::plugins
