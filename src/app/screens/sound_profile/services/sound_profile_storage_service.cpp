/*
 * Keeps sound profiles as JSON text in the preference store, under one key for the latest profile
 * and one for the active profile. Both save methods go through write, which replaces the value
 * under its key; only the latest profile is read back here.
 */
#include "screens/sound_profile/services/sound_profile_storage_service.h"

#include <QDebug>
#include <stdexcept>

#include "core/storage/preference_store.h"
#include "screens/sound_profile/models/sound_profile_errors.h"

namespace quorvalen {

SoundProfileStorageService::SoundProfileStorageService(std::shared_ptr<PreferenceStore> store)
    : store_(std::move(store)) {}

QCoro::Task<std::optional<SoundProfile>> SoundProfileStorageService::loadLatestProfile() {
    if (!store_) throw std::runtime_error("The preference store is not available");
    // A missing or empty value is an ordinary "no profile yet" and is not set aside.
    const std::optional<std::string> text = store_->getString(kLatestKey);
    if (!text || text->empty()) co_return std::nullopt;
    try {
        co_return SoundProfile::fromJson(*text);
    } catch (const SoundProfileFormatError& error) {
        qWarning().noquote() << "sound_profile_storage: unreadable latest profile:" << error.what();
    } catch (const SoundProfileTypeError& error) {
        qWarning().noquote() << "sound_profile_storage: unreadable latest profile:" << error.what();
    }
    // Reached only after one of the two parse errors above; other exceptions go on to the caller.
    store_->setValueAside(kLatestKey, "sound_profile_storage:");
    co_return std::nullopt;
}

void SoundProfileStorageService::write(const char* key, const SoundProfile& profile) {
    if (!store_) throw std::runtime_error("The preference store is not available");
    if (!store_->setString(key, profile.toJson()))
        throw std::runtime_error("The preference store could not be written");
}

QCoro::Task<void> SoundProfileStorageService::saveProfile(SoundProfile profile) {
    write(kLatestKey, profile);
    // Makes this a coroutine, so an exception from write reaches the caller when the task is
    // awaited, not at the call itself.
    co_return;
}

QCoro::Task<void> SoundProfileStorageService::setActiveProfile(SoundProfile profile) {
    write(kActiveKey, profile);
    co_return;
}

}  // namespace quorvalen
