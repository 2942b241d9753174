#pragma once

#include <QUrlQuery>

#include "app/backend/backend_fixture.h"
#include "services/rest_cloud_auth.h"

namespace quorvalen {

// A refresh-token store in memory.
class MemoryTokenStore : public RefreshTokenStore {
public:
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

// The local server plays the authentication REST services; every request goes there.
class AccountsFixture : public BackendFixture {
protected:
    static constexpr const char* kKey = "test-api-key";

    std::shared_ptr<RestCloudAuth> makeAuth() {
        return std::make_shared<RestCloudAuth>(RestCloudAuthEndpoints{kKey}, scheduler, tokens);
    }

    void answerSignIn(const QByteArray& method, const QString& uid, const QString& email) {
        server.answer("/v1/accounts:" + method,
                      testing::ScriptedAnswer::json(200, {{"idToken", "id-1"},
                                                          {"refreshToken", "refresh-1"},
                                                          {"expiresIn", "3600"},
                                                          {"localId", uid.toStdString()},
                                                          {"email", email.toStdString()}}));
    }
    void answerLookUp(const QString& uid, const QString& email, bool verified) {
        server.answer("/v1/accounts:lookup",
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
    static nlohmann::json bodyOf(const testing::RecordedRequest& request) {
        return nlohmann::json::parse(request.body.toStdString());
    }

    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
};

}  // namespace quorvalen
