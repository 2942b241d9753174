#pragma once

#include <QString>

namespace quorvalen {

class AppLocalizations;
struct LocalDateTimeMicros;

// Shared formatting of the sound-profile views.
struct SoundProfileTexts {
    // "Saved at: " + the locale's numeric date and the 24-hour time.
    static QString savedAt(const AppLocalizations& l10n, const LocalDateTimeMicros& createdAt);
};

}  // namespace quorvalen
