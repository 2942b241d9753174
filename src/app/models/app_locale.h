#pragma once

#include <QString>

namespace quorvalen {

// A locale as language and optional country codes ("pt" + "BR", "es" + "").
struct AppLocale {
    QString languageCode;
    QString countryCode;

    static AppLocale english() { return {"en", {}}; }
    static AppLocale spanish() { return {"es", {}}; }
    static AppLocale portuguese() { return {"pt", {}}; }
    static AppLocale brazilianPortuguese() { return {"pt", "BR"}; }

    // Parses "de_DE", "es-MX" or "en" into codes as written (no validation).
    static AppLocale fromTag(const QString& tag);

    // Codes after the standard replacement of deprecated subtags ("iw" -> "he", "DD" -> "DE").
    QString canonicalLanguage() const;
    QString canonicalCountry() const;
    // Same language and country once both are canonical.
    bool sameAs(const AppLocale& other) const;
    // "pt_BR", "en".
    QString toString() const;

    bool operator==(const AppLocale& other) const = default;
};

}  // namespace quorvalen
