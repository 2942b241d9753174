/*
 * Turns a way's role key into the word shown to the user: two Portuguese keys are translated, and
 * every other key comes back unchanged.
 */
#include "screens/ai_alignment/widgets/system_builder/via_role_label.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

QString viaRoleLabel(const AppLocalizations& l10n, const QString& role) {
    if (role == QLatin1String("grave")) return l10n.pick(QStringLiteral("low"), QStringLiteral("graves"), QStringLiteral("grave"));
    if (role == QLatin1String("medio"))
        return l10n.pick(QStringLiteral("mid"), QStringLiteral("medios"), QString::fromUtf8("médio"));
    return role;
}

}  // namespace quorvalen
