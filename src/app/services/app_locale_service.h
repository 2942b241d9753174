#pragma once

#include <optional>

#include "models/app_locale.h"

namespace quorvalen {

class PreferenceStore;

// Reads and writes the chosen language, preference "app_locale".
class AppLocaleService {
public:
    static constexpr const char* kPreferenceKey = "app_locale";

    explicit AppLocaleService(PreferenceStore& store) : store_(store) {}

    // The stored choice, else the system language; a storage error gives the system language.
    AppLocale loadInitialLocale(const AppLocale& systemLocale) const;
    // Writes the serialised locale; false when the store refused (callers ignore it).
    bool saveLocale(const AppLocale& locale) const;

    // "es-MX", "PT", "en_US": English, Spanish or Brazilian Portuguese; other languages give nothing.
    static std::optional<AppLocale> parseLocale(const QString& text);
    // English and Spanish systems keep their language; every other one gives Brazilian Portuguese.
    static AppLocale fromSystemLocale(const AppLocale& locale);
    // "en", "es", "pt_BR".
    static QString serializeLocale(const AppLocale& locale);

private:
    PreferenceStore& store_;
};

}  // namespace quorvalen
