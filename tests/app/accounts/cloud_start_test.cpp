/*
 * Starts the whole application with the cloud authentication plug-in talking to a local server,
 * and checks what the start makes of a kept refresh token. The token and the server's answers have
 * to be in place before the start, since the session is restored during it. One test restores a
 * session; the other gives emulator addresses that are refused and expects an application that
 * still runs, signed out.
 */
#include "app/accounts/accounts_fixture.h"
#include "cloud_auth/cloud_auth_plugin.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "services/auth_provider.h"
#include "support/app_harness.h"
#include "support/log_capture.h"

namespace quorvalen {
namespace {

// Hands a plug-in the harness's registry.
class HarnessRegistrar : public platform::PluginRegistrar {
public:
    explicit HarnessRegistrar(platform::PluginRegistry& registry) : registry_(registry) {}
    platform::PluginRegistry& registry() override { return registry_; }

private:
    // Not owned: the registry belongs to the harness, which outlives the registrar used during
    // registration.
    platform::PluginRegistry& registry_;
};

// The app starts with the host's cloud plug-ins over the local server.
class CloudStartTest : public AccountsFixture {
protected:
    std::unique_ptr<testing::AppHarness> startWith(const QString& authEmulatorHost) {
        testing::AppHarnessOptions options;
        options.cloudOptions.apiKey = kKey;
        options.cloudOptions.appId = "1:42:web:demo";
        options.cloudOptions.messagingSenderId = "42";
        options.cloudOptions.projectId = "demo-quorvalen";
        options.cloudOptions.authEmulatorHost = authEmulatorHost;
        options.configureServices = [](AppServices& services) { services.makeProcessorButton = nullptr; };
        auto app = std::make_unique<testing::AppHarness>(options);
        // The plug-in and the registry's core share this one object, and both are wired up before
        // start() so that the start finds them.
        auto cloudApp = std::make_shared<plugins::CloudApp>();
        HarnessRegistrar registrar(app->plugins());
        plugins::registerCloudAuthPluginWith(registrar, cloudApp, tokens);
        app->plugins().cloudCore = cloudApp;
        app->start();
        // A failure here does not stop the calling test, so the tests assert mounted() again
        // before they use the scope.
        EXPECT_TRUE(server.waitFor([&] { return app->mounted(); }));
        return app;
    }
};

TEST_F(CloudStartTest, AKeptSessionIsSignedInAgainWhenTheCloudStarts) {
    tokens->token = "refresh-9";
    // The kept token is first exchanged for an id token, then the look-up supplies the user.
    server.answerOnce(kTokenPath, testing::ScriptedAnswer::json(200, {{"id_token", "id-9"}, {"expires_in", "3600"}}));
    answerLookUp("uid-9", "bo@example.com", true);
    auto app = startWith(QString("127.0.0.1:%1").arg(server.port()));
    ASSERT_TRUE(app->mounted());
    EXPECT_TRUE(app->scope().cloudReady());
    EXPECT_TRUE(app->scope().account().cloudReady());
    ASSERT_TRUE(app->scope().account().currentUser());
    EXPECT_EQ(app->scope().account().currentUser()->email, "bo@example.com");
    EXPECT_FALSE(logs.contains("refresh-9"));
}

TEST_F(CloudStartTest, AnEmulatorElsewhereIsRefusedAndTheAppRunsWithoutTheCloud) {
    tokens->token = "refresh-9";
    // One host that is not loopback, one without a port and one with a path after the port.
    for (const char* host : {"192.0.2.7:9099", "127.0.0.1", "127.0.0.1:9099/path"}) {
        // A fresh capture for each host, so the message of an earlier round cannot satisfy the
        // check.
        testing::LogCapture startLog;
        auto app = startWith(host);
        ASSERT_TRUE(app->mounted()) << host;
        EXPECT_FALSE(app->scope().cloudReady()) << host;
        EXPECT_FALSE(app->scope().account().currentUser()) << host;
        EXPECT_TRUE(startLog.contains("Falha ao inicializar Firebase: emulator host is not a loopback host:port")) << host;
    }
    // Even with a kept token, a refused host leads to no request.
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
}  // namespace quorvalen
