#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/plugin_registry.h"

namespace quorvalen::host {

// The host's registrars: one per registration key, all filling the one registry the module gets.
class HostPluginRegistrars : public platform::PluginRegistrarSource {
public:
    platform::PluginRegistrar& registrarForKey(const std::string& key) override;
    platform::PluginRegistry& registry() { return registry_; }

private:
    class KeyedRegistrar : public platform::PluginRegistrar {
    public:
        explicit KeyedRegistrar(platform::PluginRegistry& registry) : registry_(registry) {}
        platform::PluginRegistry& registry() override { return registry_; }

    private:
        platform::PluginRegistry& registry_;
    };

    platform::PluginRegistry registry_;
    std::map<std::string, std::unique_ptr<KeyedRegistrar>> registrars_;
};

}  // namespace quorvalen::host
