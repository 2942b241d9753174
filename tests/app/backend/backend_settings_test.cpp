/*
 * Exercises the settings service against a preference store, and the option readers against JSON
 * files written into the fixture's temporary folder. A test seeds the store or file, reads through
 * the code under test, and compares the result with the expected value or fallback. The service
 * works on the caller's store, so a test can make that store fail, or look into it, after a
 * service call. Bad input is expected to end in a default, an empty string or no value rather than
 * an exception.
 */
#include <QFile>

#include "backend_fixture.h"
#include "services/ai_backend_settings_service.h"
#include "services/cloud_options.h"

namespace quorvalen {
namespace {

// No stored address below equals this one, so getting it back proves that the override was passed
// over.
const QString kDefault = "https://default.test/api";

class BackendSettingsTest : public BackendFixture {};

// The stored value is raw JSON placed in the store, and keptInStore tells whether the key must
// still be there after the first read.
struct OverrideCase {
    const char* label;
    nlohmann::json stored;
    QString baseUrl;
    bool keptInStore;
};

TEST_F(BackendSettingsTest, AnOverrideCountsOnlyAsAnHttpsUrlWithAHost) {
    const OverrideCase cases[] = {
        {"trimmed, slash kept", " https://backend.test/ ", "https://backend.test/", true},
        {"plain https", "https://backend.test/v2", "https://backend.test/v2", true},
        {"http", "http://backend.test", kDefault, false},
        {"https without host", "https://", kDefault, false},
        {"https with a path only", "https:/v1", kDefault, false},
        {"not an address", "backend.test", kDefault, false},
        {"blanks", "   ", kDefault, true},
        {"empty", "", kDefault, true},
    };
    for (const OverrideCase& c : cases) {
        // A fresh store per case matters because reading can delete the key.
        auto store = makeStore({{AiBackendSettingsService::kBaseUrlPreference, c.stored}});
        AiBackendSettingsService settings(*store, kDefault);
        EXPECT_EQ(settings.loadBaseUrl(), c.baseUrl) << c.label;
        // Must follow the first read, since that read does the erasing. The second read then shows
        // that the answer is the same with the key gone.
        EXPECT_EQ(store->contains(AiBackendSettingsService::kBaseUrlPreference), c.keptInStore) << c.label;
        EXPECT_EQ(settings.loadBaseUrl(), c.baseUrl) << c.label << " (second read)";
    }
    auto empty = makeStore();
    EXPECT_EQ(AiBackendSettingsService(*empty, kDefault).loadBaseUrl(), kDefault);
    EXPECT_EQ(AiBackendSettingsService(*empty, QString()).loadBaseUrl(), QString()) << "no configured default";
}

TEST_F(BackendSettingsTest, JoiningCutsExactlyOneTrailingSlash) {
    // With a base ending in "//", one slash is cut and the other stays in front of "/v1", which
    // gives "//v1/app-version".
    const std::pair<QString, QString> cases[] = {
        {"https://backend.test", "https://backend.test/v1/app-version"},
        {"https://backend.test/", "https://backend.test/v1/app-version"},
        {"https://backend.test//", "https://backend.test//v1/app-version"},
    };
    for (const auto& [base, joined] : cases)
        EXPECT_EQ(AiBackendSettingsService::joinPath(base, "/v1/app-version"), joined) << base.toStdString();
    // Slash and question mark are encoded so that an id stays one path segment and can't begin a
    // query.
    EXPECT_EQ(AiBackendSettingsService::pathSegment("a/b?c"), "a%2Fb%3Fc");
    EXPECT_EQ(AiBackendSettingsService::pathSegment("s-1_x.y~z"), "s-1_x.y~z");
    // Dots are left as they are, and the percent sign itself becomes "%25", so decoding gives back
    // the original text.
    EXPECT_EQ(AiBackendSettingsService::pathSegment("../#%"), "..%2F%23%25");
}

TEST_F(BackendSettingsTest, TheActiveSessionIsStoredAndClearedWhole) {
    auto store = makeStore();
    AiBackendSettingsService settings(*store, kDefault);
    const nlohmann::json config = {{"vias", nlohmann::json::array()}, {"demo", true}, {"engine", "sweep"}};
    settings.saveActiveSession("s-1", config);

    // A second store loaded from the same file proves that the session reached the disk, not just
    // the first store's memory.
    PreferenceStore reread(store->filePath());
    reread.load();
    AiBackendSettingsService fromDisk(reread, kDefault);
    EXPECT_EQ(fromDisk.loadActiveSessionId(), "s-1");
    EXPECT_EQ(fromDisk.loadActiveSessionConfig(), config);
    EXPECT_TRUE(reread.getString(AiBackendSettingsService::kActiveSessionConfigPreference).has_value())
        << "the configuration is kept as JSON text";

    // A write that fails leaves neither key changed.
    store->setWritesFailForTesting(true);
    // The failed save doesn't throw, and reading through the same service shows that the values in
    // memory stay at "s-1" too.
    settings.saveActiveSession("s-2", {{"demo", false}});
    EXPECT_EQ(settings.loadActiveSessionId(), "s-1");
    EXPECT_EQ(settings.loadActiveSessionConfig(), config);
    settings.clearActiveSession();
    EXPECT_EQ(settings.loadActiveSessionId(), "s-1");
    EXPECT_EQ(settings.loadActiveSessionConfig(), config);

    store->setWritesFailForTesting(false);
    // The same call that had no effect while writes failed now removes both keys.
    settings.clearActiveSession();
    EXPECT_EQ(settings.loadActiveSessionId(), std::nullopt);
    EXPECT_EQ(settings.loadActiveSessionConfig(), std::nullopt);
    // Looking at the keys directly matters because a leftover empty id would also read as no
    // session.
    EXPECT_FALSE(store->contains(AiBackendSettingsService::kActiveSessionIdPreference));
    EXPECT_FALSE(store->contains(AiBackendSettingsService::kActiveSessionConfigPreference));
}

TEST_F(BackendSettingsTest, StoredSessionValuesThatAreNotASessionReadAsNone) {
    // "[1, 2]" is valid JSON but not an object, "{vias" doesn't parse, and the last case stores an
    // object directly where JSON text is expected.
    const std::pair<const char*, nlohmann::json> configs[] = {
        {"a list", "[1, 2]"}, {"not JSON", "{vias"}, {"empty", ""}, {"not text", nlohmann::json::object()}};
    for (const auto& [label, stored] : configs) {
        auto store = makeStore({{AiBackendSettingsService::kActiveSessionIdPreference, ""},
                                {AiBackendSettingsService::kActiveSessionConfigPreference, stored}});
        AiBackendSettingsService settings(*store, kDefault);
        EXPECT_EQ(settings.loadActiveSessionId(), std::nullopt) << "an empty id is no open session";
        EXPECT_EQ(settings.loadActiveSessionConfig(), std::nullopt) << label;
    }
}

TEST_F(BackendSettingsTest, AnUnreadableStoreGivesTheDefaultsAndKeepsItsFile) {
    const QString path = QDir(dir.path()).filePath("broken.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off after the comma, so parsing fails as a whole and the legible "s-1" must
    // not be picked up.
    file.write(R"({"ai_active_session_id": "s-1", )");
    file.close();
    PreferenceStore store(path);
    store.load();
    AiBackendSettingsService settings(store, kDefault);
    EXPECT_EQ(settings.loadBaseUrl(), kDefault);
    EXPECT_EQ(settings.loadActiveSessionId(), std::nullopt);
    settings.saveActiveSession("s-2", nlohmann::json::object());
    settings.forgetStoredApiKey();
    // The failed key removal doesn't throw; it is reported through the log that the fixture
    // captures.
    EXPECT_TRUE(logs.contains("api_key_cleanup_failed: "));
    // The damaged file is kept aside, byte for byte.
    QFile kept(path + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), R"({"ai_active_session_id": "s-1", )");
}

TEST_F(BackendSettingsTest, TheDefaultComesFromTheDeploymentsOptions) {
    // The address in the file follows the override's rules: blanks around it are trimmed and plain
    // http is refused. Here the fallback is an empty string.
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"projectId": "p", "backendBaseUrl": " https://api.backend.test/v1 "})", "https://api.backend.test/v1"},
        {R"({"backendBaseUrl": "http://api.backend.test"})", QString()},
        {R"({"projectId": "p"})", QString()},
        {"not json", QString()},
    };
    const QString path = QDir(dir.path()).filePath("cloud_options.json");
    for (const auto& [content, url] : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes before the reader opens the file by its path.
        file.close();
        EXPECT_EQ(backendBaseUrlFromFile(path), url) << content.toStdString();
    }
    EXPECT_EQ(backendBaseUrlFromFile(QDir(dir.path()).filePath("missing.json")), QString());
}

TEST_F(BackendSettingsTest, TheDeploymentsOptionsWinOverTheLocalCloudsWhichMustNameAnEmulator) {
    // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value, which a lambda returning a
    // path can't do. The file is closed when it goes out of scope.
    const auto write = [&](const QString& name, const QByteArray& content) {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    };
    const QString deployment = QDir(dir.path()).filePath("cloud_options.json");
    const QString local = write("local.json", R"({"apiKey": "k", "appId": "a", "messagingSenderId": "m",
        "projectId": "demo-local", "authEmulatorHost": "127.0.0.1:9399", "backendBaseUrl": "https://local.test"})");
    // Has the same app fields as the local file but no authEmulatorHost, which is enough for it to
    // be ignored.
    const QString noEmulator = write("no_emulator.json", R"({"apiKey": "k", "appId": "a", "messagingSenderId": "m",
        "projectId": "elsewhere"})");
    struct Case {
        const char* label;
        QString variable;
        bool deploymentThere;
        QString projectId;
    };
    // In the last case both files exist and the project id is "deployed", so the local file is not
    // consulted for it.
    const Case cases[] = {
        {"nothing", QString(), false, QString()},
        {"the local cloud", local, false, "demo-local"},
        {"a local file without an emulator", noEmulator, false, QString()},
        {"a missing local file", QDir(dir.path()).filePath("missing.json"), false, QString()},
        {"the deployment's beside it", local, true, "deployed"},
    };
    for (const Case& c : cases) {
        // Removes what an earlier case may have written, so the result doesn't depend on the order
        // of the cases.
        QFile::remove(deployment);
        if (c.deploymentThere) write("cloud_options.json", R"({"projectId": "deployed"})");
        // With no path the variable is set to empty text, which must act like no local file.
        qputenv(DefaultFirebaseOptions::kLocalCloudVariable, c.variable.toUtf8());
        const DefaultFirebaseOptions options = DefaultFirebaseOptions::forModule(deployment);
        EXPECT_EQ(options.projectId, c.projectId) << c.label;
        // An emulator host is expected exactly when the local file was chosen: for "demo-local"
        // both sides are false, otherwise both are true.
        EXPECT_EQ(options.authEmulatorHost.isEmpty(), c.projectId != "demo-local") << c.label;
    }
    // The environment belongs to the whole process, so a value left here would reach tests that
    // run later.
    qunsetenv(DefaultFirebaseOptions::kLocalCloudVariable);
    EXPECT_EQ(backendBaseUrlFromFile(deployment), QString()) << "the backend is the deployment's alone";
}

TEST_F(BackendSettingsTest, TheLocalAlignmentServiceIsPlainHttpOnLoopbackOnly) {
    const std::pair<QString, QString> cases[] = {
        {"127.0.0.1:8123", "http://127.0.0.1:8123"},
        {" localhost:9000 ", "http://localhost:9000"},
        {"[::1]:9000", "http://[::1]:9000"},
        {"", QString()},
        {"127.0.0.1", QString()},
        {"192.168.1.5:8123", QString()},
        {"backend.example:443", QString()},
        {"127.0.0.1:8123/v1", QString()},
        {"user@127.0.0.1:8123", QString()},
        {"127.0.0.1:8123@evil.example:80", QString()},
    };
    for (const auto& [host, url] : cases) EXPECT_EQ(localAlignmentServiceUrl(host), url) << host.toStdString();
}

}  // namespace
}  // namespace quorvalen
