/*
 * Checks where the declaration screen gets its transducer classes from: the service's list if it
 * holds any, otherwise the built-in one. A signed-in user opens the screen three times, each time
 * against a local server with another answer, and the test reads the classes offered in the first
 * way's choice. The catalog is shared by the whole process, so it is restored before each case and
 * after the test.
 */
#include <QComboBox>

#include "screens/ai_alignment/models/transducer_catalog.h"
#include "screens/system_view/processor/system_declaration_screen.h"
#include "services/auth_provider.h"
#include "setup_screen_fixture.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"

namespace quorvalen::testing {
namespace {

// The declaration screen of a signed-in user, whose alignment service is the local server.
class DeclarationCatalog : public SetupScreenFixture {
protected:
    // The account object must exist before the base class is built, because the harness options
    // already capture it.
    DeclarationCatalog() : DeclarationCatalog(std::make_shared<ScriptedCloudAuth>()) {}
    // The base is initialised before the member, so withAccount() gets its copy of the pointer
    // before the move empties auth.
    explicit DeclarationCatalog(std::shared_ptr<ScriptedCloudAuth> auth)
        : SetupScreenFixture(withAccount(auth)), cloud(std::move(auth)) {}

    // Static, because it runs before the fixture's base exists. The fixture's own service setup is
    // wrapped, not replaced, and runs first, so that the scripted provider set after it is the one
    // that stays.
    static AppHarnessOptions withAccount(std::shared_ptr<ScriptedCloudAuth> auth) {
        AppHarnessOptions o = options();
        o.backendBaseUrl = QStringLiteral("https://backend.example");
        const auto configure = o.configureServices;
        o.configureServices = [configure, auth](AppServices& services) {
            configure(services);
            services.makeAuthProvider = testing::scriptedAuthProviderFactory(auth);
        };
        return o;
    }

    void TearDown() override {
        SetupScreenFixture::TearDown();
        TransducerCatalog::restoreBuiltIn();
    }

    // The class ids the first way's transducer choice offers.
    QStringList offeredClasses() {
        QStringList ids;
        auto* screen = find<SystemDeclarationScreen>("system_declaration_screen");
        if (!screen) return ids;
        auto* choice = find<QComboBox>(("ai_transducer_" + screen->ways().first().id).toUtf8().constData());
        if (!choice) return ids;
        for (int i = 0; i < choice->count(); ++i) ids << choice->itemData(i).toString();
        return ids;
    }

    std::shared_ptr<ScriptedCloudAuth> cloud;
};

TEST_F(DeclarationCatalog, TheServiceListReplacesTheBuiltInOneOnlyWhenItHasClasses) {
    const nlohmann::json horn = {{"id", "x-horn-1"}, {"family", "driver_compressao"}, {"hpfMinHz", 700},
                                 {"lpfMaxHz", 12000}, {"displayName", "Neo horn"}};
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool fetched;
    } cases[] = {
        {"a list with a class", ScriptedAnswer::json(200, {{"classes", {horn}}}), true},
        {"an empty list", ScriptedAnswer::json(200, {{"classes", nlohmann::json::array()}}), false},
        {"a refusal", ScriptedAnswer::text(503, {}), false},
    };
    // Signed in before the page opens; the uid given here comes back in the bearer token that the
    // request must carry.
    cloud->addAccount("ana@example.com", {"uid-1", "secret1", true});
    cloud->signInAs("ana@example.com");
    declareThreeWays();
    ProcessorSetupScreen* page = open();
    connectLumetra();
    ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case replaces the catalog, so without this the failing cases would start from
        // the list with the horn.
        TransducerCatalog::restoreBuiltIn();
        LogCapture logs;
        // A new server for each case, so that requests().first() is a request of this case.
        LocalHttpServer server(&clock);
        // The harness is set to a backend address that stands for no real host; the redirect
        // brings its requests to this server.
        server.redirectAllRequests();
        server.answer("/v1/transducers", c.answer);
        click(find("processor_setup_system"));
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.requests().first().path, "/v1/transducers");
        EXPECT_EQ(server.requests().first().headers.value("Authorization"), "Bearer token-of-uid-1");
        // The failing cases wait for a class that should not turn up, so they get a short limit.
        // The result of the wait is ignored, as the checks below decide.
        LocalHttpServer::waitFor([&] { return offeredClasses().contains("x-horn-1"); }, c.fetched ? 5000 : 300);
        settle(Millis(400));
        EXPECT_EQ(offeredClasses().contains("x-horn-1"), c.fetched);
        EXPECT_EQ(offeredClasses().contains("cone-6-seca"), !c.fetched) << "the built-in classes stay on a failure";
        EXPECT_TRUE(find<SystemDeclarationScreen>("system_declaration_screen")) << "nothing is shown of a failure";
        if (c.fetched) shoot("processor_setup_declaration_fetched_catalog");
        // Leaves the screen, so that the next round opens it anew and fetches again.
        click(find("system_declaration_back"));
        settle(Millis(800));
    }
}

}  // namespace
}  // namespace quorvalen::testing
