/*
 * Asks for an e-mail address, passes it to a caller-supplied function and closes with true when
 * that reports success. The account object is used only to read and clear the failure afterwards.
 * submitting_ is the one piece of state: submit() sets it, and syncEnabled() and applyTheme() turn
 * it into disabled controls, a visible ring and a missing button icon. A failed attempt keeps the
 * dialog open with its message, ready for another try.
 */
#include "screens/accounts/password_reset_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "rta_app.h"
#include "services/auth_provider.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

// The dialog starts without a parent, so the progress ring, whose scheduler comes from the
// surrounding app, is left for showEvent(). The remaining widgets and connections are complete
// here.
PasswordResetDialog::PasswordResetDialog(AuthProvider& account, QString initialEmail, Submit submitFunction,
                                         std::function<QString(const AuthFailure&)> failureText)
    : account_(account),
      submit_(std::move(submitFunction)),
      failureText_(std::move(failureText)),
      card_(new QWidget(this)),
      title_(new QLabel(card_)),
      intro_(new QLabel(card_)),
      email_(makeAccountField(card_, "password_reset_email_field")),
      error_(new QLabel(card_)),
      cancel_(new QPushButton(card_)),
      send_(new QPushButton(card_)) {
    setObjectName("password_reset_dialog_layer");
    card_->setObjectName("password_reset_dialog");
    card_->setMaximumWidth(kMaxWidth);
    card_->setMinimumWidth(320);
    title_->setObjectName("password_reset_title");
    intro_->setWordWrap(true);
    error_->setObjectName("password_reset_error");
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    cancel_->setObjectName("password_reset_cancel_button");
    send_->setObjectName("password_reset_submit_button");
    email_.edit->setText(initialEmail);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(8, 8, 8, 4);
    column->setSpacing(10);
    column->addWidget(title_);
    column->addWidget(intro_);
    column->addWidget(email_.label);
    column->addWidget(email_.edit);
    column->addWidget(email_.error);
    column->addWidget(error_);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel_);
    actions->addWidget(send_);
    column->addLayout(actions);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch();

    // Cancel finishes with false, which the caller can tell from the true of a sent link.
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(send_, &QPushButton::clicked, this, [this] { detach(submit(), "password_reset_dialog"); });
    connect(email_.edit, &QLineEdit::returnPressed, send_, &QPushButton::click);
    applyTexts();
}

// Texts and theme are applied again because both are looked up from the widget's surroundings,
// which the constructor did not have yet. The ring is made once, on the first show that finds the
// app.
void PasswordResetDialog::showEvent(QShowEvent* event) {
    applyTexts();
    applyTheme();
    if (!ring_)
        if (RTAApp* root = RTAApp::of(this)) {
            ring_ = new ProgressRing(root->scope().scheduler(), 16, send_);
            ring_->hide();
            // The earlier call ran while ring_ was null, so this second one gives the new ring its
            // colour.
            applyTheme();
        }
    email_.edit->setFocus(Qt::PopupFocusReason);
    ModalDialog::showEvent(event);
}

void PasswordResetDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) applyTexts();
    if (event->type() == QEvent::PaletteChange) applyTheme();
    ModalDialog::changeEvent(event);
}

// Falls back to currentL10n() when no table is found for this widget, as may be the case during
// construction.
void PasswordResetDialog::applyTexts() {
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    title_->setText(texts.passwordResetTitle());
    intro_->setText(texts.passwordResetIntro());
    email_.label->setText(texts.accountEmailLabel());
    cancel_->setText(texts.passwordResetCancel());
    send_->setText(texts.passwordResetSubmit());
}

void PasswordResetDialog::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    title_->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: 600;").arg(colors.textPrimary.name()));
    intro_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
    error_->setStyleSheet(QString("color: %1; font-size: 13px;").arg(colors.danger.name()));
    styleAccountField(email_, this);
    styleTextButton(cancel_, this);
    styleMainButton(send_, this);
    // The icon goes away while sending because the ring is drawn at that end of the button.
    send_->setIcon(submitting_ ? QIcon() : lineIcon(LineIconKind::mail, colors.onButtonFill, 18));
    if (ring_) ring_->setColor(colors.onButtonFill);
}

void PasswordResetDialog::syncEnabled() {
    email_.edit->setEnabled(!submitting_);
    cancel_->setEnabled(!submitting_);
    send_->setEnabled(!submitting_);
    if (ring_) {
        // Centres the ring vertically by hand, as it is a plain child of the button without a
        // layout. With a button 36 high and a ring 16 high, y is (36 - 16) / 2 = 10.
        ring_->move(12, (send_->height() - ring_->height()) / 2);
        ring_->setVisible(submitting_);
    }
    applyTheme();
}

// Ignores a second call while one is running. The flag is set before the wait, and self is tested
// right after it, before any member is touched. On success submitting_ stays true, so the controls
// remain locked while the dialog closes.
QCoro::Task<void> PasswordResetDialog::submit() {
    if (submitting_) co_return;
    const AppLocalizations* table = AppLocalizations::of(this);
    if (!email_.show(emailFieldError(table ? *table : currentL10n(), email_.edit->text()))) co_return;
    submitting_ = true;
    error_->hide();
    syncEnabled();
    QPointer<PasswordResetDialog> self(this);
    const bool sent = co_await submit_(email_.edit->text());
    if (!self) co_return;
    if (sent) {
        finish(true);
        co_return;
    }
    // The failure has to be read before clearError() below. If the account object holds none, a
    // default AuthFailure still produces a message.
    const std::optional<AuthFailure> failure = account_.lastFailure();
    error_->setText(failureText_(failure.value_or(AuthFailure{})));
    error_->show();
    submitting_ = false;
    syncEnabled();
    // Clearing comes last, once the text is in error_, so that a screen following the same account
    // object does not go on showing this failure as its own.
    account_.clearError();
}

}  // namespace quorvalen
