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

// Standard dialog buttons
QString AppLocalizationsEn::dialogCancel() const { return "Cancel"; }
QString AppLocalizationsEn::dialogOk() const { return "OK"; }

}  // namespace quorvalen
