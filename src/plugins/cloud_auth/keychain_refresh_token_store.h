#pragma once

#include "cloud_auth/rest_cloud_auth.h"

namespace quorvalen::plugins {

// Keeps the refresh token in the operating system's keychain (Credential Manager, Secret
// Service). Without a usable keychain nothing is kept: the user signs in again next time.
class KeychainRefreshTokenStore final : public RefreshTokenStore {
public:
    static constexpr const char* kService = "Quorvalen";
    static constexpr const char* kKey = "cloud_auth_refresh_token";

    explicit KeychainRefreshTokenStore(QString key = QLatin1String(kKey)) : key_(std::move(key)) {}

    QCoro::Task<std::optional<QString>> load() override;
    QCoro::Task<void> save(QString refreshToken) override;
    QCoro::Task<void> clear() override;

private:
    QString key_;
};

}  // namespace quorvalen::plugins
