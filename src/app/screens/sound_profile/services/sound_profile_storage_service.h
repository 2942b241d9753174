#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "screens/sound_profile/models/sound_profile.h"

namespace quorvalen {

class PreferenceStore;

// The latest finished profile and the profile last written into a processor, in the preference
// store. A damaged latest profile is moved aside (PreferenceStore::setValueAside) and read as none;
// a store that cannot be written fails the call with std::runtime_error.
class SoundProfileStorageService {
public:
    static constexpr const char* kLatestKey = "sound_profile_latest_v1";
    static constexpr const char* kActiveKey = "sound_profile_active_v1";

    explicit SoundProfileStorageService(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<std::optional<SoundProfile>> loadLatestProfile();
    QCoro::Task<void> saveProfile(SoundProfile profile);
    QCoro::Task<void> setActiveProfile(SoundProfile profile);

private:
    void write(const char* key, const SoundProfile& profile);
    std::shared_ptr<PreferenceStore> store_;
};

}  // namespace quorvalen
