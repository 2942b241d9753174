/*
 * Builds the privacy page from the inside out: the statement label goes into a card, the card into
 * a scroll area, and that into the branded shell. The plain statement is kept in statement_, while
 * the label gets a formatted copy. Colours are applied separately by applyLook(), which runs at
 * construction and again on palette and parent changes.
 */
#include "screens/privacy/privacy_policy_screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/branded_background_shell.h"
#include "widgets/branded_surface_card.h"

namespace quorvalen {

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget* parent)
    : QWidget(parent), statement_(LandingTexts::privacyPolicyPlaceholder()) {
    setObjectName("privacy_policy_screen");
    text_ = new QLabel;
    text_->setObjectName("privacy_policy_placeholder");
    text_->setWordWrap(true);
    // Shown as text only: escaped, no links, nothing reacts to a tap.
    text_->setTextFormat(Qt::RichText);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setOpenExternalLinks(false);
    text_->setText(withLineHeight(statement_, 1.45));
    card_ = new BrandedSurfaceCard(text_, QMargins(18, 14, 18, 18), LandingTexts::privacyPolicyTitle());
    card_->setObjectName("privacy_policy_card");

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 16);
    column->addWidget(card_);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("privacy_policy_scroll");
    // The content follows the viewport's width, so the wrapped text grows in height and needs no
    // horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparent(scroll);
    scroll->setWidget(content);

    BrandedBackgroundShell::Options options;
    options.title = LandingTexts::privacyPolicyTitle();
    options.body = scroll;
    shell_ = new BrandedBackgroundShell(std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);
    applyLook();
}

void PrivacyPolicyScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The scroll area's own sheet keeps palette changes from reaching the card inside it.
        QEvent change(QEvent::PaletteChange);
        // sendEvent delivers before it returns and takes no ownership, so an event on the stack is
        // enough.
        QCoreApplication::sendEvent(card_, &change);
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
    QWidget::changeEvent(event);
}

// Without theme data the label is left as it is. A page built before it has a parent can thus get
// its colours later, when the ParentChange event calls this again.
void PrivacyPolicyScreen::applyLook() {
    if (!findThemeData(this)) return;
    styleLabel(text_, QuorvalenTheme::of(this).textSecondary, 14);
}

}  // namespace quorvalen
