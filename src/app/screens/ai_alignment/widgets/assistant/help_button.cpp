/*
 * Shows a flat icon button that opens a sheet with the title and paragraphs it keeps. A press goes
 * through showHelpModal, which builds a new sheet each time and detaches the wait for it. The icon
 * and tooltip depend on the theme and language around the button, so they are applied again on
 * show and on the matching change events.
 */
#include "screens/ai_alignment/widgets/assistant/help_button.h"

#include <QEvent>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/help_sheet.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kIconSize = 20;
}

HelpButton::HelpButton(QString title, QStringList paragraphs, const QString& key, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), paragraphs_(std::move(paragraphs)) {
    setObjectName(key.isEmpty() ? QStringLiteral("help_button") : key);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
    setIconSize(QSize(kIconSize, kIconSize));
    connect(this, &QToolButton::clicked, this, &HelpButton::showHelpModal);
    applyLook();
}

void HelpButton::showHelpModal() {
    // The lambda captures nothing: its arguments are copied into the coroutine frame, while
    // captures would vanish with the temporary lambda as the coroutine still waits for the sheet.
    detach([](QWidget* where, HelpSheet* sheet) -> QCoro::Task<void> {
        co_await ModalDialog::open(where, sheet, QStringLiteral("help_sheet"));
    }(this, new HelpSheet(title_, paragraphs_)), "help_sheet");
}

void HelpButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LanguageChange)
        applyLook();
    QToolButton::changeEvent(event);
}

void HelpButton::showEvent(QShowEvent* event) {
    applyLook();
    QToolButton::showEvent(event);
}

void HelpButton::applyLook() {
    const AppThemeData* theme = findThemeData(this);
    if (!theme) return;
    setToolTip(pickFor(this, "More details", "Más detalles", "Mais detalhes"));
    setIcon(lineIcon(LineIconKind::helpCircle, theme->colors.textSecondary, kIconSize));
}

}  // namespace quorvalen
