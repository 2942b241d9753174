/*
 * Decides whether the battery note shows and hides it again, either for good through a stored
 * preference or just for this object once the settings call has succeeded.
 */
#include "screens/kivo_dj/services/kivo_battery_warning.h"

#include "core/storage/preference_store.h"
#include "screens/kivo_dj/services/kivo_dj_library.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

KivoBatteryWarning::KivoBatteryWarning(PreferenceStore& store, std::shared_ptr<platform::MethodChannels> channels,
                                       bool visible)
    : store_(store), channel_(QString::fromLatin1(kChannel), std::move(channels)), visible_(visible) {}

QCoro::Task<std::shared_ptr<KivoBatteryWarning>> KivoBatteryWarning::open(
    PreferenceStore& store, std::shared_ptr<platform::MethodChannels> channels) {
    // A preference never stored counts as false, so on Android the note shows the first time.
    const bool visible = kivoOnAndroid() && !store.getBool(kPreference).value_or(false);
    co_return std::make_shared<KivoBatteryWarning>(store, std::move(channels), visible);
}

QCoro::Task<void> KivoBatteryWarning::dontShowAgain() {
    if (!store_.setBool(kPreference, true)) {
        store_.load();
        throw KivoStateError(QStringLiteral("Could not save the battery warning preference"));
    }
    visible_.setValue(false);
    co_return;
}

QCoro::Task<void> KivoBatteryWarning::openSettings() {
    auto invoking = channel_.invoke(QStringLiteral("openBatterySettings"));
    // A failed call throws here and leaves the note visible. Success hides it without writing the
    // preference, so a later open() can show it again.
    co_await std::move(invoking);
    visible_.setValue(false);
}

}  // namespace quorvalen
