#include "l10n/app_localizations_languages.h"

namespace quorvalen {

QString AppLocalizationsPt::localeName() const { return "pt"; }

QString AppLocalizationsPt::appTitle() const { return "Quorvalen"; }
QString AppLocalizationsPt::backTooltip() const { return "Voltar"; }
QString AppLocalizationsPt::licensesTitle() const { return "Licenças"; }
QString AppLocalizationsPt::licensesLoadFailed() const { return "Não foi possível carregar as licenças."; }
QString AppLocalizationsPt::licensesEmpty() const { return "Nenhuma licença registrada."; }
QString AppLocalizationsPt::kivoBackgroundChannelName() const { return "Kivo DJ em segundo plano"; }
QString AppLocalizationsPt::kivoBackgroundNotificationPlaying() const { return "Kivo DJ tocando"; }
QString AppLocalizationsPt::kivoBackgroundNotificationRecording() const { return "Gravando o set"; }
QString AppLocalizationsPt::kivoDjVoiceAndroidName(const QString& name) const { return "Voz " + name; }
QString AppLocalizationsPt::processorActivityLeavingWaits() const {
    return "Para o processador não ficar pela metade, a saída espera esta escrita terminar.";
}

// Standard dialog buttons
QString AppLocalizationsPt::dialogCancel() const { return "Cancelar"; }
QString AppLocalizationsPt::dialogOk() const { return "OK"; }

}  // namespace quorvalen
