#include "screens/accounts/account_screen.h"

#include <QEvent>

#include "l10n/app_localizations.h"

namespace quorvalen {

const AppLocalizations& AccountScreen::texts() const {
    const AppLocalizations* table = AppLocalizations::of(this);
    return table ? *table : currentL10n();
}

QString AccountScreen::languageCode() const { return texts().localeName(); }

void AccountScreen::showEvent(QShowEvent* event) {
    applyTexts();
    applyTheme();
    QWidget::showEvent(event);
}

void AccountScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) applyTexts();
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

}  // namespace quorvalen
