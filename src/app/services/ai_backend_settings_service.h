#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

class PreferenceStore;

// Where the backend lives and which alignment session is open, read afresh from the preference
// store on every call. Storage failures are absorbed: reads give the default or nothing, writes
// do nothing. Any number of instances may exist.
class AiBackendSettingsService {
public:
    static constexpr const char* kBaseUrlPreference = "ai_backend_base_url";
    static constexpr const char* kActiveSessionIdPreference = "ai_active_session_id";
    static constexpr const char* kActiveSessionConfigPreference = "ai_active_session_config";
    static constexpr const char* kLegacyApiKeyPreference = "ai_backend_api_key";

    // The default comes from the deployment's configuration; empty when it has none.
    AiBackendSettingsService(PreferenceStore& store, QString defaultBaseUrl)
        : store_(store), defaultBaseUrl_(std::move(defaultBaseUrl)) {}

    const QString& defaultBaseUrl() const { return defaultBaseUrl_; }

    // The stored override, trimmed, when it is an https URL with a host; an override of any other
    // form is removed. Empty, blank or missing: the default.
    QString loadBaseUrl() const;

    // Null when missing or empty: no session is open.
    std::optional<QString> loadActiveSessionId() const;
    // Null unless the stored text decodes to a JSON object.
    std::optional<nlohmann::json> loadActiveSessionConfig() const;
    // Id and configuration in one write, so neither is ever stored without the other.
    void saveActiveSession(const QString& sessionId, const nlohmann::json& config) const;
    void clearActiveSession() const;

    // Deletes the legacy stored key; a failure is logged and not passed on.
    void forgetStoredApiKey() const;

    // The base URL with one trailing "/" cut, then the path (which starts with "/").
    static QString joinPath(const QString& baseUrl, const QString& path);
    // A variable part of a path (a session id) as one segment: everything but the unreserved
    // characters percent-encoded, so "a/b?c" becomes "a%2Fb%3Fc".
    static QString pathSegment(const QString& value);

private:
    PreferenceStore& store_;
    QString defaultBaseUrl_;
};

}  // namespace quorvalen
