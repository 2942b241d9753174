#include "l10n/app_localizations_languages.h"

namespace quorvalen {

QString AppLocalizationsEn::localeName() const { return "en"; }

QString AppLocalizationsEn::appTitle() const { return "Quorvalen"; }
QString AppLocalizationsEn::backTooltip() const { return "Back"; }
QString AppLocalizationsEn::licensesTitle() const { return "Licenses"; }
QString AppLocalizationsEn::licensesLoadFailed() const { return "The licenses could not be loaded."; }
QString AppLocalizationsEn::licensesEmpty() const { return "No licenses registered."; }
QString AppLocalizationsEn::kivoBackgroundChannelName() const { return "Kivo DJ in the background"; }
QString AppLocalizationsEn::kivoBackgroundNotificationPlaying() const { return "Kivo DJ playing"; }
QString AppLocalizationsEn::kivoBackgroundNotificationRecording() const { return "Recording the set"; }
QString AppLocalizationsEn::kivoDjVoiceAndroidName(const QString& name) const { return "Voice " + name; }
QString AppLocalizationsEn::processorActivityLeavingWaits() const {
    return "So the processor is not left half-written, leaving waits for this write to finish.";
}

// Update barrier
QString AppLocalizationsEn::updateRequiredTitle() const { return "Update Quorvalen"; }
QString AppLocalizationsEn::updateRequiredMessage() const {
    return "This version of the app can no longer be used. Install the latest version to continue.";
}
QString AppLocalizationsEn::updateRequiredStoreHint() const {
    return "Look for Quorvalen in your device's app store to update.";
}
QString AppLocalizationsEn::updateButtonLabel() const { return "Update"; }
QString AppLocalizationsEn::updateOpenStoreFailed() const { return "Could not open the store. Try again."; }
QString AppLocalizationsEn::updateRecommendationText() const { return "A new version of Quorvalen is available."; }
QString AppLocalizationsEn::updateRecommendationNotNow() const { return "Not now"; }

}  // namespace quorvalen
