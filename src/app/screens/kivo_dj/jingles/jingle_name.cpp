/*
 * Translates three fixed name keys by exact, case-sensitive match, so a jingle whose stored name
 * equals a key is shown translated too.
 */
#include "screens/kivo_dj/jingles/jingle_name.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

QString jingleName(const QWidget* context, const QString& name) {
    if (name == QLatin1String("kivoJinglesNameSiren")) return pickFor(context, "Siren", "Sirena", "Sirene");
    if (name == QLatin1String("kivoJinglesNameHorn")) return pickFor(context, "Horn", "Bocina", "Buzina");
    if (name == QLatin1String("kivoJinglesNameCall")) return pickFor(context, "Call", "Llamada", "Chamada");
    return name;
}

}  // namespace quorvalen
