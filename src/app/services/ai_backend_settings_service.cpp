/*
 * Keeps the backend address and the open alignment session in the preference store and builds
 * request paths. Store access starts with a readability check, so an unreadable store looks to
 * callers like a missing setting. The session's id and configuration are written and cleared
 * together, but each loader checks its own value, so an id can load while a damaged configuration
 * gives nothing.
 */
#include "services/ai_backend_settings_service.h"

#include <QDebug>
#include <QUrl>

#include "core/http/http_address.h"
#include "core/json/bounded_json.h"
#include "core/storage/preference_store.h"

namespace quorvalen {

QString AiBackendSettingsService::loadBaseUrl() const {
    if (!store_.readable()) return defaultBaseUrl_;
    const std::optional<std::string> stored = store_.getString(kBaseUrlPreference);
    if (!stored) return defaultBaseUrl_;
    const QString trimmed = QString::fromStdString(*stored).trimmed();
    if (trimmed.isEmpty()) return defaultBaseUrl_;
    if (httpsLink(trimmed)) return trimmed;
    // Deleting the rejected override means that later loads find nothing stored and take the
    // default. This const loader can therefore write to the store.
    store_.remove(kBaseUrlPreference);
    return defaultBaseUrl_;
}

std::optional<QString> AiBackendSettingsService::loadActiveSessionId() const {
    if (!store_.readable()) return std::nullopt;
    const std::optional<std::string> id = store_.getString(kActiveSessionIdPreference);
    if (!id || id->empty()) return std::nullopt;
    return QString::fromStdString(*id);
}

std::optional<nlohmann::json> AiBackendSettingsService::loadActiveSessionConfig() const {
    if (!store_.readable()) return std::nullopt;
    const std::optional<std::string> text = store_.getString(kActiveSessionConfigPreference);
    if (!text || text->empty()) return std::nullopt;
    // Broken text comes back as a discarded value instead of an exception. Valid JSON of another
    // kind, such as "[1,2]", is turned away by the object check.
    auto config = parseJsonOrDiscarded(*text);
    if (config.is_discarded() || !config.is_object()) return std::nullopt;
    return config;
}

void AiBackendSettingsService::saveActiveSession(const QString& sessionId, const nlohmann::json& config) const {
    if (!store_.readable()) return;
    store_.writeMany({{kActiveSessionIdPreference, sessionId.toStdString()},
                      {kActiveSessionConfigPreference, config.dump()}});
}

void AiBackendSettingsService::clearActiveSession() const {
    if (!store_.readable()) return;
    store_.writeMany({{kActiveSessionIdPreference, std::nullopt}, {kActiveSessionConfigPreference, std::nullopt}});
}

void AiBackendSettingsService::forgetStoredApiKey() const {
    if (!store_.readable()) {
        qWarning().noquote() << "api_key_cleanup_failed: preference store unreadable";
        return;
    }
    if (!store_.remove(kLegacyApiKeyPreference))
        qWarning().noquote() << "api_key_cleanup_failed: the preference store refused the write";
}

QString AiBackendSettingsService::joinPath(const QString& baseUrl, const QString& path) {
    // Just one slash is cut: "base/" and "/v1/me" give "base/v1/me", while "base//" still leaves a
    // double slash.
    return (baseUrl.endsWith('/') ? baseUrl.chopped(1) : baseUrl) + path;
}

QString AiBackendSettingsService::pathSegment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace quorvalen
