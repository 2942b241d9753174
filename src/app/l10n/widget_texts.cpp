/*
 * Picks one of three UTF-8 texts through the widget's table, falling back to currentL10n() when
 * none is found.
 */
#include "l10n/widget_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

QString pickText(const QWidget* widget, const char* en, const char* es, const char* pt) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    return (table ? *table : currentL10n()).pick(QString::fromUtf8(en), QString::fromUtf8(es), QString::fromUtf8(pt));
}

}  // namespace quorvalen
