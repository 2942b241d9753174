#pragma once

#include <QString>

#include "l10n/app_localizations_entries.h"
#include "models/app_locale.h"

class QWidget;

namespace quorvalen {

// The three-language text table. Every entry exists in all three languages; there is no fallback.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en", "es" or "pt".
    virtual QString localeName() const = 0;

#define QUORVALEN_L10N_DECLARE(type, name, params) virtual type name params const = 0;
    QUORVALEN_L10N_ENTRIES(QUORVALEN_L10N_DECLARE)
#undef QUORVALEN_L10N_DECLARE

    // The text of a use site that carries its own three texts: Portuguese for the Portuguese
    // table, Spanish for the Spanish one, English otherwise.
    QString pick(const QString& en, const QString& es, const QString& pt) const;

    // The table installed for a screen: the locale of the navigator or root it lives in; null when
    // the widget is not inside one.
    static const AppLocalizations* of(const QWidget* widget);
};

// The table of a widget that must live under the root; a missing table is a programming error.
const AppLocalizations& l10n(const QWidget* widget);
// The widget's pick of three UTF-8 texts; outside the root, the active locale's.
QString pickFor(const QWidget* widget, const char* en, const char* es, const char* pt);

// The table for a locale's language, whatever the country; an unsupported language throws
// std::invalid_argument naming the locale.
const AppLocalizations& lookupAppLocalizations(const AppLocale& locale);

// The supported locales, by language only, in this order: en, es, pt.
const QList<AppLocale>& supportedAppLocales();
// A locale resolved to a supported one: same language and country, else same language, else "pt".
AppLocale resolveSupportedLocale(const AppLocale& locale);
bool isSupportedLanguage(const AppLocale& locale);

// Context-free access: the active locale cached by syncActiveLocale.
void syncActiveLocale(const AppLocale& locale);
AppLocale currentLocale();
const AppLocalizations& currentL10n();
QString currentLocaleTag();
// Forgets the cached active locale (tests).
void clearActiveLocaleCache();

}  // namespace quorvalen
