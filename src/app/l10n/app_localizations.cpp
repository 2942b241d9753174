/*
 * Chooses the text table for a widget or for code that has no widget. A locale is stored as two
 * properties on a widget, and a lookup climbs the parents until it finds one. Code without a
 * widget uses the locale cached by syncActiveLocale, or works one out when nothing is cached.
 * Tables are static objects, so references to them stay valid until the process ends.
 */
#include "l10n/app_localizations.h"

#include <QLocale>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <stdexcept>

#include "l10n/app_localizations_languages.h"
#include "l10n/localization_scope.h"
#include "navigation/navigator_key.h"

namespace quorvalen {

namespace {

constexpr const char* kLocaleLanguageProperty = "quorvalenLocaleLanguage";
constexpr const char* kLocaleCountryProperty = "quorvalenLocaleCountry";

// Both members are filled together by syncActiveLocale and emptied together by
// clearActiveLocaleCache.
struct ActiveLocale {
    std::optional<AppLocale> locale;
    const AppLocalizations* table = nullptr;
};

ActiveLocale& activeLocale() {
    static ActiveLocale active;
    return active;
}

}  // namespace

QString AppLocalizations::pick(const QString& en, const QString& es, const QString& pt) const {
    const QString name = localeName();
    if (name == "pt") return pt;
    if (name == "es") return es;
    return en;
}

// The language is checked first because lookupAppLocalizations throws on an unsupported one; here
// that case gives null instead.
const AppLocalizations* AppLocalizations::of(const QWidget* widget) {
    const auto locale = localizationLocaleOf(widget);
    if (!locale || !isSupportedLanguage(*locale)) return nullptr;
    return &lookupAppLocalizations(*locale);
}

const AppLocalizations& l10n(const QWidget* widget) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    // Stops builds with assertions enabled; in others the widget gets the active locale's table.
    Q_ASSERT_X(table, "l10n", "widget is not under the application root");
    return table ? *table : currentL10n();
}

QString pickFor(const QWidget* widget, const char* en, const char* es, const char* pt) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    return (table ? *table : currentL10n()).pick(QString::fromUtf8(en), QString::fromUtf8(es), QString::fromUtf8(pt));
}

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale) {
    static const AppLocalizationsEn en;
    static const AppLocalizationsEs es;
    static const AppLocalizationsPt pt;
    const QString language = locale.canonicalLanguage();
    if (language == "en") return en;
    if (language == "es") return es;
    if (language == "pt") return pt;
    throw std::invalid_argument("unsupported locale: " + locale.toString().toStdString());
}

const QList<AppLocale>& supportedAppLocales() {
    static const QList<AppLocale> locales{AppLocale::english(), AppLocale::spanish(), AppLocale::portuguese()};
    return locales;
}

bool isSupportedLanguage(const AppLocale& locale) {
    for (const AppLocale& supported : supportedAppLocales())
        if (supported.languageCode == locale.canonicalLanguage()) return true;
    return false;
}

// Two passes are needed so that an exact match wins over an earlier entry sharing only the
// language. French matches in neither pass and ends as Portuguese.
AppLocale resolveSupportedLocale(const AppLocale& locale) {
    for (const AppLocale& supported : supportedAppLocales())
        if (supported.sameAs(locale)) return supported;
    for (const AppLocale& supported : supportedAppLocales())
        if (supported.languageCode == locale.canonicalLanguage()) return supported;
    return AppLocale::portuguese();
}

// Resolving first means the table lookup is given a supported locale. An unchanged locale returns
// early.
void syncActiveLocale(const AppLocale& locale) {
    const AppLocale resolved = resolveSupportedLocale(locale);
    ActiveLocale& active = activeLocale();
    if (active.table && active.locale && *active.locale == resolved) return;
    active.locale = resolved;
    active.table = &lookupAppLocalizations(resolved);
}

// Tries the cache, then the navigator's locale, then Qt's default locale. The result is not
// cached, so it can change between calls until syncActiveLocale runs.
AppLocale currentLocale() {
    const ActiveLocale& active = activeLocale();
    if (active.locale) return *active.locale;
    if (const QWidget* navigator = appNavigatorKey().currentWidget()) {
        if (const auto locale = localizationLocaleOf(navigator)) return resolveSupportedLocale(*locale);
    }
    return resolveSupportedLocale(AppLocale::fromTag(QLocale().name()));
}

const AppLocalizations& currentL10n() {
    const ActiveLocale& active = activeLocale();
    if (active.table) return *active.table;
    return lookupAppLocalizations(currentLocale());
}

// Gives the language alone, without a country.
QString currentLocaleTag() { return currentLocale().languageCode; }

void clearActiveLocaleCache() { activeLocale() = ActiveLocale{}; }

void installLocalizationLocale(QWidget* widget, const AppLocale& locale) {
    widget->setProperty(kLocaleLanguageProperty, locale.languageCode);
    widget->setProperty(kLocaleCountryProperty, locale.countryCode);
}

// The nearest widget with a language wins, and the country is read from that same widget, so the
// two never come from different levels.
std::optional<AppLocale> localizationLocaleOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant language = w->property(kLocaleLanguageProperty);
        if (language.isValid()) return AppLocale{language.toString(), w->property(kLocaleCountryProperty).toString()};
    }
    return std::nullopt;
}

}  // namespace quorvalen
