#pragma once

namespace quorvalen {

class PreferenceStore;

// The backend settings kept in the preference store.
class AiBackendSettingsService {
public:
    static constexpr const char* kLegacyApiKeyPreference = "ai_backend_api_key";

    explicit AiBackendSettingsService(PreferenceStore& store) : store_(store) {}

    // Deletes the legacy stored key; a failure is logged and not passed on.
    void forgetStoredApiKey() const;

private:
    PreferenceStore& store_;
};

}  // namespace quorvalen
