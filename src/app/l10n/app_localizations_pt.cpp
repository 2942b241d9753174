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

// Update barrier
QString AppLocalizationsPt::updateRequiredTitle() const { return "Atualize o Quorvalen"; }
QString AppLocalizationsPt::updateRequiredMessage() const {
    return "Esta versão do app não pode mais ser usada. Instale a versão mais recente para continuar.";
}
QString AppLocalizationsPt::updateRequiredStoreHint() const {
    return "Procure o Quorvalen na loja de aplicativos do seu dispositivo para atualizar.";
}
QString AppLocalizationsPt::updateButtonLabel() const { return "Atualizar"; }
QString AppLocalizationsPt::updateOpenStoreFailed() const {
    return "Não foi possível abrir a loja. Tente novamente.";
}
QString AppLocalizationsPt::updateRecommendationText() const {
    return "Uma nova versão do Quorvalen está disponível.";
}
QString AppLocalizationsPt::updateRecommendationNotNow() const { return "Agora não"; }

}  // namespace quorvalen
