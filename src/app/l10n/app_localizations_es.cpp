#include "l10n/app_localizations_languages.h"

namespace quorvalen {

QString AppLocalizationsEs::localeName() const { return "es"; }

QString AppLocalizationsEs::appTitle() const { return "Quorvalen"; }
QString AppLocalizationsEs::backTooltip() const { return "Atrás"; }
QString AppLocalizationsEs::licensesTitle() const { return "Licencias"; }
QString AppLocalizationsEs::licensesLoadFailed() const { return "No se pudieron cargar las licencias."; }
QString AppLocalizationsEs::licensesEmpty() const { return "No hay licencias registradas."; }
QString AppLocalizationsEs::kivoBackgroundChannelName() const { return "Kivo DJ en segundo plano"; }
QString AppLocalizationsEs::kivoBackgroundNotificationPlaying() const { return "Kivo DJ sonando"; }
QString AppLocalizationsEs::kivoBackgroundNotificationRecording() const { return "Grabando el set"; }
QString AppLocalizationsEs::kivoDjVoiceAndroidName(const QString& name) const { return "Voz " + name; }
QString AppLocalizationsEs::processorActivityLeavingWaits() const {
    return "Para que el procesador no quede a medias, la salida espera a que termine esta escritura.";
}

// Update barrier
QString AppLocalizationsEs::updateRequiredTitle() const { return "Actualiza Quorvalen"; }
QString AppLocalizationsEs::updateRequiredMessage() const {
    return "Esta versión de la app ya no se puede usar. Instala la versión más reciente para continuar.";
}
QString AppLocalizationsEs::updateRequiredStoreHint() const {
    return "Busca Quorvalen en la tienda de aplicaciones de tu dispositivo para actualizar.";
}
QString AppLocalizationsEs::updateButtonLabel() const { return "Actualizar"; }
QString AppLocalizationsEs::updateOpenStoreFailed() const {
    return "No se pudo abrir la tienda. Inténtalo de nuevo.";
}
QString AppLocalizationsEs::updateRecommendationText() const {
    return "Hay una nueva versión de Quorvalen disponible.";
}
QString AppLocalizationsEs::updateRecommendationNotNow() const { return "Ahora no"; }

}  // namespace quorvalen
