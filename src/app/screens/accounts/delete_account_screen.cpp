/*
 * Runs the deletion of an account behind two confirmations: a typed word that enables the button,
 * then a final dialog. The account object does the deletion and reports its busy state through
 * changed(); sync() turns that state and the typed word into what the controls allow. Success ends
 * at the login route, after a list of remaining steps if there are some; failure leaves the screen
 * open with a notification.
 */
#include "screens/accounts/delete_account_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "screens/accounts/account_notice_dialog.h"
#include "services/auth_provider.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/branded_background_shell.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

DeleteAccountScreen::DeleteAccountScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler,
                                         QWidget* parent)
    : AccountScreen(parent), account_(account), navigator_(navigator) {
    setObjectName("delete_account_screen");
    card_ = new QWidget;
    card_->setObjectName("delete_account_card");
    // Lets the plain widget paint the background and border of its style sheet.
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setMaximumWidth(kCardMaxWidth);
    QWidget* body = card_;
    cardTitle_ = new QLabel(body);
    cardTitle_->setObjectName("delete_account_card_title");
    warning_ = new QWidget(body);
    warning_->setObjectName("delete_account_warning");
    warning_->setAttribute(Qt::WA_StyledBackground);
    warningIcon_ = new QLabel(warning_);
    warningText_ = new QLabel(warning_);
    warningText_->setWordWrap(true);
    warningText_->setTextFormat(Qt::PlainText);
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(12, 12, 12, 12);
    warningRow->setSpacing(10);
    warningRow->addWidget(warningIcon_, 0, Qt::AlignTop);
    warningRow->addWidget(warningText_, 1);
    instruction_ = new QLabel(body);
    instruction_->setObjectName("delete_account_instruction");
    instruction_->setWordWrap(true);
    instruction_->setTextFormat(Qt::PlainText);
    confirmation_ = makeAccountField(body, "delete_account_confirmation_field");
    confirmation_.edit->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    confirmation_.edit->setPlaceholderText(kConfirmationWord);
    delete_ = new QPushButton(body);
    delete_->setObjectName("delete_account_confirm_button");
    // A child of the button and outside the layout; sync() places and shows it.
    ring_ = new ProgressRing(scheduler, 16, delete_);
    ring_->setObjectName("delete_account_progress");
    ring_->hide();

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(cardTitle_);
    column->addWidget(warning_);
    column->addWidget(instruction_);
    column->addWidget(confirmation_.label);
    column->addWidget(confirmation_.edit);
    column->addWidget(delete_, 0, Qt::AlignRight);

    // Creates shell_, which applyTexts() below uses for the title, so it has to come first.
    shell_ = mountCard(card_);

    connect(confirmation_.edit, &QLineEdit::textChanged, this, &DeleteAccountScreen::onConfirmationEdited);
    connect(delete_, &QPushButton::clicked, this, [this] { detach(deleteAccount(), "delete_account_screen"); });
    // The one source of the busy look: deleteAccount() below does not touch the controls itself.
    connect(&account_, &AuthProvider::changed, this, &DeleteAccountScreen::sync);
    applyTexts();
}

// The route is searched for here and not in the constructor, since a route cannot hold the screen
// while it is still being built. guarded_ keeps the guard from being set twice; if no route
// matches, the next show tries again.
void DeleteAccountScreen::showEvent(QShowEvent* event) {
    // The back action waits while the deletion runs.
    if (!guarded_)
        for (Route* route : navigator_.routes())
            if (route->content() == this) {
                // The guard belongs to the route and may be asked after the account object is
                // gone; leaving is then allowed.
                QPointer<AuthProvider> account(&account_);
                route->setPopGuard([account] { return !account || !account->isBusy(); });
                guarded_ = true;
            }
    AccountScreen::showEvent(event);
}

// Also run on a language change. The typed word is not touched, so canDelete_ stays valid.
void DeleteAccountScreen::applyTexts() {
    shell_->setTitle(LandingTexts::deleteAccountTitle());
    cardTitle_->setText(LandingTexts::deleteAccountTitle());
    warningText_->setText(LandingTexts::deleteAccountPermanentWarning());
    instruction_->setText(LandingTexts::deleteAccountTypeDeleteInstruction());
    confirmation_.label->setText(LandingTexts::deleteAccountConfirmationLabel());
    delete_->setText(LandingTexts::deleteAccountTitle());
    sync();
}

void DeleteAccountScreen::applyTheme() {
    // Without a theme there are no colours to take; showing the screen calls this again.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleAccountCard(card_, this);
    cardTitle_->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: 600;").arg(colors.textPrimary.name()));
    QColor tint = colors.danger;
    tint.setAlphaF(0.12);
    // HexArgb keeps the tint's alpha; the plain name() used for the border would drop it and fill
    // the box with solid colour.
    warning_->setStyleSheet(QString("#delete_account_warning { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(tint.name(QColor::HexArgb), colors.danger.name()));
    warningText_->setStyleSheet(QString("color: %1; font-size: 14px; background: transparent;").arg(colors.textPrimary.name()));
    warningIcon_->setPixmap(lineIcon(LineIconKind::warning, colors.danger, 22).pixmap(22, 22));
    warningIcon_->setStyleSheet("background: transparent;");
    instruction_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
    styleAccountField(confirmation_, this);
    styleDangerButton(delete_, this);
    ring_->setColor(colors.alwaysWhite);
    // The button's icon is drawn in a theme colour, so it has to be made anew.
    sync();
}

// Derives the controls from isBusy() and canDelete_ alone, so it can be called at any time and in
// any order. While busy, both field and button are locked, which also prevents a second deletion
// from being started here.
void DeleteAccountScreen::sync() {
    const bool busy = account_.isBusy();
    confirmation_.edit->setEnabled(!busy);
    delete_->setEnabled(canDelete_ && !busy);
    if (findThemeData(this))
        delete_->setIcon(busy ? QIcon() : lineIcon(LineIconKind::deleteBin, QuorvalenTheme::of(this).alwaysWhite, 18));
    // Centres the ring in the button's present height: 44 for the button and 16 for the ring give
    // y = 14. Worked out on each call because the height changes with layout and style.
    ring_->move(12, (delete_->height() - ring_->height()) / 2);
    ring_->setVisible(busy);
}

// The text is compared exactly as typed, without trimming or ignoring case, so a trailing blank
// keeps the button disabled. Keystrokes that do not change the verdict skip sync().
void DeleteAccountScreen::onConfirmationEdited(const QString& text) {
    const bool canDelete = text == kConfirmationWord;
    if (canDelete == canDelete_) return;
    canDelete_ = canDelete;
    sync();
}

// Empty when nothing is left to do, which skips the dialog. With only the Apple access left, the
// text opens with the plain "deleted" paragraph; a failed erasure request replaces that opening,
// and with both, its paragraph comes before the Apple one.
QString DeleteAccountScreen::stepsLeftText(const AccountDeletionOutcome& outcome) {
    if (!outcome.erasureRequestFailed && !outcome.appleAccessNotRevoked) return {};
    QStringList paragraphs{outcome.erasureRequestFailed ? LandingTexts::deleteAccountErasureRequestFailed()
                                                        : LandingTexts::deleteAccountDeleted()};
    if (outcome.appleAccessNotRevoked) paragraphs << LandingTexts::deleteAccountAppleAccessNotRevoked();
    return paragraphs.join("\n\n");
}

// The screen can be destroyed during any co_await, so `self` is tested after each one before a
// member is touched.
QCoro::Task<void> DeleteAccountScreen::deleteAccount() {
    QPointer<DeleteAccountScreen> self(this);
    auto* confirm = new AccountNoticeDialog(
        "delete_account_final_confirm_dialog", LandingTexts::deleteAccountTitle(),
        LandingTexts::deleteAccountFinalDialogMessage(), false,
        {{"delete_account_final_cancel_button", LandingTexts::accountCancelButton(), false, false},
         {"delete_account_final_confirm_button", LandingTexts::deleteAccountTitle(), true, true}});
    const std::optional<QVariant> answer = co_await ModalDialog::open(this, confirm, "delete_account_final_confirm");
    // Cancel answers false; a dialog closed without an answer counts the same, so only the danger
    // button goes on.
    if (!self || !answer || !answer->toBool()) co_return;

    // Clears an older error, so that a failure read below belongs to this attempt.
    account_.clearError();
    const std::optional<AccountDeletionOutcome> outcome = co_await account_.deleteAccount();
    if (!self) co_return;
    if (!outcome) {
        // No outcome means the deletion failed; the general text stands in when the account object
        // gives no reason. The screen stays open and the typed word remains, so the user can try
        // again.
        const std::optional<AuthFailure> failure = account_.lastFailure();
        showNotification(failure ? authFailureMessage(AppLocale{languageCode(), {}}, *failure)
                                 : LandingTexts::deleteAccountFailed(),
                         this);
        co_return;
    }
    const QString stepsLeft = stepsLeftText(*outcome);
    if (!stepsLeft.isEmpty()) {
        // The text is selectable so that the user can copy it.
        auto* dialog = new AccountNoticeDialog("delete_account_steps_left_dialog", {}, stepsLeft, true,
                                               {{"delete_account_steps_left_ok_button", LandingTexts::okButton(), true}});
        // A stray tap must not close the message, since the screen that shows it is left right
        // afterwards.
        dialog->setDismissOnTapOutside(false);
        // The answer is not looked at: however the dialog closes, the account is deleted and the
        // way leads to the login route.
        co_await ModalDialog::open(this, dialog, "delete_account_steps_left");
        if (!self) co_return;
    }
    navigator_.pushNamedAndRemoveUntil("/login", nullptr);
}

}  // namespace quorvalen
