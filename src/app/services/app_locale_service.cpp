/*
 * Maps stored text or the system language onto the three supported languages and writes a choice
 * back as text. Loading has two fallbacks: an unreadable store or blank text gives the system's
 * language, while stored text in an unsupported language gives Brazilian Portuguese.
 */
#include "services/app_locale_service.h"

#include "core/storage/preference_store.h"

namespace quorvalen {

AppLocale AppLocaleService::loadInitialLocale(const AppLocale& systemLocale) const {
    if (!store_.readable()) return fromSystemLocale(systemLocale);
    const auto stored = store_.getString(kPreferenceKey);
    const QString text = stored ? QString::fromStdString(*stored) : QString();
    if (text.trimmed().isEmpty()) return fromSystemLocale(systemLocale);
    // With "fr" stored, even an English system starts in Brazilian Portuguese.
    return parseLocale(text).value_or(AppLocale::brazilianPortuguese());
}

bool AppLocaleService::saveLocale(const AppLocale& locale) const {
    return store_.setString(kPreferenceKey, serializeLocale(locale).toStdString());
}

std::optional<AppLocale> AppLocaleService::parseLocale(const QString& text) {
    QString normalised = text;
    normalised.replace('-', '_');
    normalised = normalised.trimmed();
    if (normalised.isEmpty()) return std::nullopt;
    // Only the part before the first separator decides: "es-MX" becomes "es_MX", then "es".
    const QString language = normalised.section('_', 0, 0).toLower();
    if (language == "en") return AppLocale::english();
    if (language == "pt") return AppLocale::brazilianPortuguese();
    if (language == "es") return AppLocale::spanish();
    return std::nullopt;
}

AppLocale AppLocaleService::fromSystemLocale(const AppLocale& locale) {
    const QString language = locale.canonicalLanguage().toLower();
    if (language == "en") return AppLocale::english();
    if (language == "es") return AppLocale::spanish();
    return AppLocale::brazilianPortuguese();
}

QString AppLocaleService::serializeLocale(const AppLocale& locale) {
    const QString country = locale.countryCode.trimmed();
    // A blank country leaves no trailing underscore: "en", not "en_".
    return country.isEmpty() ? locale.languageCode : locale.languageCode + "_" + country;
}

}  // namespace quorvalen
