/*
 * Gives the account screens their shell and calls the subclass's applyTexts() and applyTheme() at
 * the right moments.
 */
#include "screens/accounts/account_screen.h"

#include <QEvent>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/accounts/account_form.h"
#include "widgets/branded_background_shell.h"

namespace quorvalen {

BrandedBackgroundShell* AccountScreen::mountCard(QWidget* card) {
    BrandedBackgroundShell::Options options;
    options.body = centredCardBody(card);
    auto* shell = new BrandedBackgroundShell(options, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return shell;
}

// Falls back to the global table when no localisation is found for this widget, as can happen
// before it is placed in the tree.
const AppLocalizations& AccountScreen::texts() const {
    const AppLocalizations* table = AppLocalizations::of(this);
    return table ? *table : currentL10n();
}

QString AccountScreen::languageCode() const { return texts().localeName(); }

// Catches up with language or theme changes from before the screen was shown; both hooks must
// therefore bear repeated calls.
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
