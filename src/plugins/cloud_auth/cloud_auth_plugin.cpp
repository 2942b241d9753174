#include "cloud_auth/cloud_auth_plugin.h"

#include <QDebug>
#include <exception>

#include "cloud_auth/keychain_refresh_token_store.h"
#include "cloud_auth/rest_cloud_auth.h"
#include "cloud_core/cloud_app.h"
#include "platform/plugin_registry.h"

namespace quorvalen::plugins {

void registerCloudAuthPlugin(platform::PluginRegistrar& registrar) {
    registerCloudAuthPluginWith(registrar, CloudApp::defaultApp(), std::make_shared<KeychainRefreshTokenStore>());
}

void registerCloudAuthPluginWith(platform::PluginRegistrar& registrar, std::shared_ptr<CloudApp> app,
                                 std::shared_ptr<RefreshTokenStore> store) {
    auto auth = std::make_shared<RestCloudAuth>(app, std::move(store));
    std::weak_ptr<RestCloudAuth> weak = auth;
    // A session that cannot be restored now (no network) leaves the user signed out for this run;
    // the kept token stays for the next one.
    app->addInitializer([weak]() -> QCoro::Task<void> {
        const auto restoring = weak.lock();
        if (!restoring) co_return;
        try {
            co_await restoring->restoreSession();
        } catch (const std::exception& error) {
            qWarning().noquote() << "cloud_auth: the kept session was not restored:" << error.what();
        }
    });
    registrar.registry().cloudAuth = std::move(auth);
}

}  // namespace quorvalen::plugins
