#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "l10n/app_localizations.h"
#include "screens/device_control/services/alignment_automation/automation_result.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quorvalen {

inline void PrintTo(const AutomationResult& result, std::ostream* out) {
    *out << "{attempted " << result.attempted << ", confirmed " << result.confirmed << ", note "
         << (result.note ? "\"" + result.note->toStdString() + "\"" : std::string("none"))
         << (result.refused ? ", refused}" : "}");
}

namespace testing {

// Makes a language active for the texts looked up without a screen, and forgets it afterwards.
class ActiveLanguage {
public:
    explicit ActiveLanguage(const AppLocale& locale = AppLocale::english()) { syncActiveLocale(locale); }
    ~ActiveLanguage() { clearActiveLocaleCache(); }
    void use(const AppLocale& locale) { syncActiveLocale(locale); }
};

}  // namespace testing
}  // namespace quorvalen
