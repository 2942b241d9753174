/*
 * Parses locale tags and compares locales whose codes may be deprecated ones. fromTag keeps the
 * codes as written; replacement happens only when a canonical code is asked for, as sameAs does
 * for both sides, so the stored codes do not change.
 */
#include "models/app_locale.h"

#include <QStringList>

namespace quorvalen {

namespace {

// The lookup ignores case, but a code outside the table comes back as written: "IW" gives "he",
// "EN" stays "EN".
QString replaceDeprecatedLanguage(const QString& code) {
    static const std::pair<const char*, const char*> kReplacements[] = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}, {"no", "nb"},
    };
    const QString lower = code.toLower();
    for (const auto& [from, to] : kReplacements)
        if (lower == QLatin1String(from)) return QString::fromLatin1(to);
    return code;
}

QString replaceDeprecatedCountry(const QString& code) {
    static const std::pair<const char*, const char*> kReplacements[] = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    const QString upper = code.toUpper();
    for (const auto& [from, to] : kReplacements)
        if (upper == QLatin1String(from)) return QString::fromLatin1(to);
    return code;
}

}  // namespace

// "zh-Hant-TW" becomes "zh_Hant_TW"; "Hant" has four characters and is passed over, so the result
// is "zh" with "TW". An empty tag leaves both codes empty.
AppLocale AppLocale::fromTag(const QString& tag) {
    QString text = tag.trimmed();
    text.replace('-', '_');
    // Drop an encoding or modifier suffix ("de_DE.UTF-8", "ca_ES@valencia").
    text = text.section('.', 0, 0).section('@', 0, 0);
    const QStringList parts = text.split('_', Qt::SkipEmptyParts);
    AppLocale locale;
    if (!parts.isEmpty()) locale.languageCode = parts.at(0);
    // A script subtag ("zh_Hant_TW") sits between language and country.
    for (int i = 1; i < parts.size(); ++i) {
        // Two characters, or three starting with a digit as in "es_419". The first match wins, so
        // later subtags are ignored.
        if (parts.at(i).size() == 2 || (parts.at(i).size() == 3 && parts.at(i).at(0).isDigit())) {
            locale.countryCode = parts.at(i);
            break;
        }
    }
    return locale;
}

QString AppLocale::canonicalLanguage() const { return replaceDeprecatedLanguage(languageCode); }

QString AppLocale::canonicalCountry() const { return replaceDeprecatedCountry(countryCode); }

// "iw_IL" and "he_IL" are the same here, while operator== compares the codes as written and tells
// them apart.
bool AppLocale::sameAs(const AppLocale& other) const {
    return canonicalLanguage() == other.canonicalLanguage() && canonicalCountry() == other.canonicalCountry();
}

QString AppLocale::toString() const {
    // A blank country counts as none, which avoids a trailing underscore.
    const QString country = countryCode.trimmed();
    return country.isEmpty() ? languageCode : languageCode + "_" + country;
}

}  // namespace quorvalen
