/*
 * Builds the saved-at line of a sound profile from the app's language and a local date and time.
 */
#include "screens/sound_profile/screen/sound_profile_texts.h"

#include <QDateTime>
#include <QLocale>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/models/sound_profile.h"

namespace quorvalen {

QString SoundProfileTexts::savedAt(const AppLocalizations& l10n, const LocalDateTimeMicros& createdAt) {
    const QLocale locale(l10n.pick(QStringLiteral("en_US"), QStringLiteral("es_ES"), QStringLiteral("pt_BR")));
    // The date follows the picked locale, but the time pattern is fixed, so 9:05 in the evening
    // reads 21:05 in English too.
    const QString when = locale.toString(createdAt.date, QLocale::ShortFormat) + QLatin1Char(' ') +
                         createdAt.time.toString(QStringLiteral("HH:mm"));
    return l10n.pick(QStringLiteral("Saved at: "), QStringLiteral("Guardado en: "), QStringLiteral("Salvo em: ")) + when;
}

}  // namespace quorvalen
