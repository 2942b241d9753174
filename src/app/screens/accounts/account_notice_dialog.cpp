/*
 * Lays out a small card with an optional title, a message and a row of buttons, and ends the
 * dialog with the answer of the button clicked. Colours wait until the dialog is shown, because
 * they come from the theme scope it is placed under, and are set again on a palette change.
 */
#include "screens/accounts/account_notice_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/accounts/account_form.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

AccountNoticeDialog::AccountNoticeDialog(const QString& key, const QString& title, const QString& message,
                                         bool selectable, QList<Action> actions)
    : card_(new QWidget(this)),
      title_(new QLabel(title, card_)),
      message_(new QLabel(message, card_)),
      actions_(std::move(actions)) {
    setObjectName(key + "_layer");
    card_->setObjectName(key);
    card_->setMaximumWidth(kMaxWidth);
    card_->setMinimumWidth(300);
    title_->setObjectName(key + "_title");
    title_->setVisible(!title.isEmpty());
    message_->setObjectName(key + "_message");
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    if (selectable) message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(8, 8, 8, 4);
    column->setSpacing(12);
    column->addWidget(title_);
    column->addWidget(message_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // One button per action in the same order, so buttons_ and actions_ share their indexes;
    // applyTheme() relies on that.
    for (const Action& action : actions_) {
        auto* button = new QPushButton(action.text, card_);
        button->setObjectName(action.key);
        // The lambda keeps its own copy of the answer, independent of the loop variable.
        const QVariant answer = action.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { finish(answer); });
        row->addWidget(button);
        buttons_ << button;
    }
    column->addLayout(row);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch();
}

// Styled before the base class handles the show, so the card does not first appear without its
// colours.
void AccountNoticeDialog::showEvent(QShowEvent* event) {
    applyTheme();
    ModalDialog::showEvent(event);
}

void AccountNoticeDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyTheme();
    ModalDialog::changeEvent(event);
}

void AccountNoticeDialog::applyTheme() {
    // A palette change can arrive while the dialog is outside a theme scope; there is nothing to
    // style from then.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    title_->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: 600;").arg(colors.textPrimary.name()));
    message_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
    // Danger wins over the count. A cancel and delete pair gives a text button and a danger
    // button; a single plain OK becomes the main button.
    for (int i = 0; i < buttons_.size(); ++i) {
        if (actions_[i].danger) styleDangerButton(buttons_[i], this);
        else if (buttons_.size() == 1) styleMainButton(buttons_[i], this);
        else styleTextButton(buttons_[i], this);
    }
}

}  // namespace quorvalen
