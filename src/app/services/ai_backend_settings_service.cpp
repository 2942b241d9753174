#include "services/ai_backend_settings_service.h"

#include <QDebug>

#include "core/storage/preference_store.h"

namespace quorvalen {

void AiBackendSettingsService::forgetStoredApiKey() const {
    if (!store_.readable()) {
        qWarning().noquote() << "api_key_cleanup_failed: preference store unreadable";
        return;
    }
    if (!store_.remove(kLegacyApiKeyPreference))
        qWarning().noquote() << "api_key_cleanup_failed: the preference store refused the write";
}

}  // namespace quorvalen
