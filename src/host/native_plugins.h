#pragma once

namespace quorvalen::platform {
class PluginRegistrarSource;
}  // namespace quorvalen::platform

namespace quorvalen::host {

// Registers every native plug-in, in order, each with the registrar for its key.
void RegisterNativePlugins(platform::PluginRegistrarSource& source);

}  // namespace quorvalen::host
