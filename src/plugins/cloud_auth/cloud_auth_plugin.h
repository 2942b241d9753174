#pragma once

#include <memory>

namespace quorvalen::platform {
class PluginRegistrar;
}

namespace quorvalen::plugins {

class CloudApp;
class RefreshTokenStore;

// Registers authentication over the process's cloud app, its session kept in the keychain.
void registerCloudAuthPlugin(platform::PluginRegistrar& registrar);

// The same over the given app and store; the kept session is restored when the app is initialised.
void registerCloudAuthPluginWith(platform::PluginRegistrar& registrar, std::shared_ptr<CloudApp> app,
                                 std::shared_ptr<RefreshTokenStore> store);

}  // namespace quorvalen::plugins
