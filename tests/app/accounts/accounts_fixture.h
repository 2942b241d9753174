/*
 * Gives account tests a RestCloudAuth that talks to the local server. makeCloudApp() sets the
 * server's port as the emulator host, makeAuth() adds the token store and the scheduler's clock,
 * and the answer helpers script the JSON replies, which have to stand before a call needs them.
 * The token store belongs to the fixture, so a second RestCloudAuth in the same test finds what
 * the first one saved.
 */
#pragma once

#include <QUrlQuery>

#include "app/backend/backend_fixture.h"
#include "cloud_auth/rest_cloud_auth.h"
#include "cloud_core/cloud_app.h"

namespace quorvalen {

using plugins::RestCloudAuth;

// A refresh-token store in memory.
class MemoryTokenStore : public plugins::RefreshTokenStore {
public:
    // Open to tests, which can set or read it directly; nullopt means that nothing is saved.
    std::optional<QString> token;
    QCoro::Task<std::optional<QString>> load() override { co_return std::optional<QString>(token); }
    QCoro::Task<void> save(QString refreshToken) override {
        token = refreshToken;
        co_return;
    }
    QCoro::Task<void> clear() override {
        token.reset();
        co_return;
    }
};

// The local server plays the authentication REST services as their emulator serves them; every
// other request goes there too.
class AccountsFixture : public BackendFixture {
protected:
    static constexpr const char* kKey = "test-api-key";
    static constexpr const char* kTokenPath = "/securetoken.googleapis.com/v1/token";

    // The service's host name is the first part of the path: "lookup" gives
    // "/identitytoolkit.googleapis.com/v1/accounts:lookup".
    static QByteArray identityPath(const QByteArray& method) {
        return "/identitytoolkit.googleapis.com/v1/accounts:" + method;
    }

    // A cloud app initialised for the local server.
    std::shared_ptr<plugins::CloudApp> makeCloudApp() {
        auto app = std::make_shared<plugins::CloudApp>();
        platform::CloudOptions options;
        options.apiKey = kKey;
        options.projectId = "demo-quorvalen";
        options.authEmulatorHost = QString("127.0.0.1:%1").arg(server.port());
        auto initializing = run(app->initializeApp(options));
        // Checked without driving the scheduler, so initialisation has to finish within run().
        EXPECT_TRUE(initializing->done && !initializing->error) << errorOf(*initializing);
        return app;
    }

    std::shared_ptr<RestCloudAuth> makeAuth(RestCloudAuth::Millis requestLimit = RestCloudAuth::kRequestLimit) {
        // Time comes from the scheduler, so advancing it moves the service's clock. The callback
        // captures the fixture and must not be called after it is gone.
        return std::make_shared<RestCloudAuth>(
            makeCloudApp(), tokens, [this] { return scheduler.now(); }, requestLimit);
    }

    void answerSignIn(const QByteArray& method, const QString& uid, const QString& email) {
        // The lifetime is sent as a string of seconds, the form the REST service uses.
        server.answer(identityPath(method),
                      testing::ScriptedAnswer::json(200, {{"idToken", "id-1"},
                                                          {"refreshToken", "refresh-1"},
                                                          {"expiresIn", "3600"},
                                                          {"localId", uid.toStdString()},
                                                          {"email", email.toStdString()}}));
    }
    void answerLookUp(const QString& uid, const QString& email, bool verified) {
        // The extra level of braces makes "users" and "providerUserInfo" arrays of one object.
        server.answer(identityPath("lookup"),
                      testing::ScriptedAnswer::json(
                          200, {{"users",
                                 {{{"localId", uid.toStdString()},
                                   {"email", email.toStdString()},
                                   {"emailVerified", verified},
                                   {"providerUserInfo", {{{"providerId", "password"}}}}}}}}));
    }
    static testing::ScriptedAnswer refusal(int status, const char* message) {
        return testing::ScriptedAnswer::json(status, {{"error", {{"code", status}, {"message", message}}}});
    }
    // Parsing throws on an empty or malformed body, which fails the test.
    static nlohmann::json bodyOf(const testing::RecordedRequest& request) {
        return nlohmann::json::parse(request.body.toStdString());
    }

    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
};

}  // namespace quorvalen
