/*
 * Creates registrars on demand, one per key, all bound to the same registry.
 */
#include "host_plugin_registrars.h"

namespace quorvalen::host {

platform::PluginRegistrar& HostPluginRegistrars::registrarForKey(const std::string& key) {
    // Indexing inserts an empty pointer for a new key, filled just below; returned references stay
    // valid as the map grows.
    std::unique_ptr<KeyedRegistrar>& registrar = registrars_[key];
    if (!registrar)
        registrar = std::make_unique<KeyedRegistrar>(registry_);
    return *registrar;
}

}  // namespace quorvalen::host
