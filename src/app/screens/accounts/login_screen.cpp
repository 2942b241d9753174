/*
 * Builds the e-mail and password sign-in card and keeps it in step with one AuthProvider. Changes
 * of the account object arrive in sync(), which decides what is visible and enabled and shows the
 * last failure, so the coroutines do not report sign-in errors themselves. signIn() and resend()
 * pass validate() first, then wait for the account object and open home when the user ends up
 * signed in. resetPassword() leaves the work to a modal dialog. Button clicks start these three
 * coroutines, and each checks after its wait that the screen still exists.
 */
#include "screens/accounts/login_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "screens/accounts/password_reset_dialog.h"
#include "services/auth_provider.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/branded_background_shell.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

// Members are initialised in the order the class declares them, so card_ exists before the widgets
// parented to it, and password_ before the eye button that is put into its edit. Keep that order
// when adding fields.
LoginScreen::LoginScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent)
    : AccountScreen(parent),
      account_(account),
      navigator_(navigator),
      card_(new QWidget),
      intro_(new QLabel(card_)),
      unavailable_(new QLabel(card_)),
      email_(makeAccountField(card_, "login_email_field")),
      password_(makeAccountField(card_, "login_password_field")),
      eye_(makeEyeButton(password_.edit, "login_password_visibility_button")),
      forgot_(new QPushButton(card_)),
      submit_(new QPushButton(card_)),
      ring_(new ProgressRing(scheduler, 20, card_)),
      createAccount_(new QPushButton(card_)),
      failure_(new QLabel(card_)),
      resend_(new QPushButton(card_)) {
    setObjectName("login_screen");
    card_->setObjectName("login_surface_card");
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setMaximumWidth(kCardMaxWidth);
    intro_->setObjectName("login_intro");
    intro_->setWordWrap(true);
    unavailable_->setObjectName("login_unavailable_notice");
    unavailable_->setWordWrap(true);
    email_.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    forgot_->setObjectName("forgot_password_button");
    submit_->setObjectName("login_submit_button");
    ring_->setObjectName("login_progress");
    createAccount_->setObjectName("login_create_account_button");
    failure_->setObjectName("login_failure_text");
    failure_->setWordWrap(true);
    // Plain text makes Qt show the message literally instead of reading tag-like characters in it
    // as rich text.
    failure_->setTextFormat(Qt::PlainText);
    resend_->setObjectName("login_resend_verification_button");

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(intro_);
    column->addWidget(unavailable_);
    column->addSpacing(4);
    for (const AccountField* field : {&email_, &password_}) {
        column->addWidget(field->label);
        column->addWidget(field->edit);
        column->addWidget(field->error);
    }
    column->addWidget(forgot_, 0, Qt::AlignRight);
    // The ring has its own row below the button; sync() shows one of the two at a time.
    auto* submitRow = new QHBoxLayout;
    submitRow->addStretch();
    submitRow->addWidget(ring_);
    submitRow->addStretch();
    column->addWidget(submit_);
    column->addLayout(submitRow);
    column->addWidget(createAccount_, 0, Qt::AlignHCenter);
    column->addWidget(failure_);
    column->addWidget(resend_);

    // Has to run before applyTexts(), which sets the title through shell_.
    shell_ = mountCard(card_);

    password_.edit->installEventFilter(this);
    // The flag drives both the echo mode and the eye icon; applyTheme() runs here because it is
    // the place that picks the icon.
    connect(eye_, &QToolButton::clicked, this, [this] {
        passwordHidden_ = !passwordHidden_;
        password_.edit->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
        applyTheme();
    });
    // The click handler has no busy check. While a request runs, sync() has disabled the button,
    // and click(), which Enter uses, does nothing on a disabled button.
    connect(submit_, &QPushButton::clicked, this, [this] { detach(signIn(), "login_screen"); });
    // Enter in any field sends the form.
    for (const AccountField* field : {&email_, &password_})
        connect(field->edit, &QLineEdit::returnPressed, submit_, &QPushButton::click);
    connect(resend_, &QPushButton::clicked, this, [this] { detach(resend(), "login_screen"); });
    connect(forgot_, &QPushButton::clicked, this, [this] { detach(resetPassword(), "login_screen"); });
    connect(createAccount_, &QPushButton::clicked, this, [this] { navigator_.pushNamed("/sign-up"); });
    connect(&account_, &AuthProvider::changed, this, &LoginScreen::sync);
    applyTexts();
    sync();
    // Somebody already signed in: the screen gives way to home after its first frame.
    QTimer::singleShot(0, this, [this] {
        if (account_.currentUser()) navigator_.pushReplacementNamed("/");
    });
}

// Ends with sync() because the failure message is translated there; without it a visible failure
// would keep the previous language.
void LoginScreen::applyTexts() {
    const AppLocalizations& t = texts();
    shell_->setTitle(t.loginTitle());
    intro_->setText(t.loginIntro());
    unavailable_->setText(t.loginServiceUnavailable());
    email_.label->setText(t.accountEmailLabel());
    password_.label->setText(t.accountPasswordLabel());
    forgot_->setText(t.loginForgotPassword());
    submit_->setText(t.loginSubmit());
    createAccount_->setText(t.loginCreateAccount());
    resend_->setText(t.loginResendVerification());
    sync();
}

// Does nothing while no theme data can be found for this widget, so it can be called before the
// screen is in place. The eye icon depends on passwordHidden_ as well as on the colours.
void LoginScreen::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleAccountCard(card_, this);
    intro_->setStyleSheet(QString("color: %1; font-size: 15px;").arg(colors.textPrimary.name()));
    unavailable_->setStyleSheet(QString("color: %1; font-size: 14px; font-weight: 600;").arg(colors.warning.name()));
    failure_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.danger.name()));
    styleAccountField(email_, this);
    styleAccountField(password_, this);
    styleTextButton(forgot_, this);
    styleTextButton(createAccount_, this);
    styleMainButton(submit_, this);
    styleOutlinedButton(resend_, this);
    submit_->setIcon(lineIcon(LineIconKind::login, colors.onButtonFill, 18));
    resend_->setIcon(lineIcon(LineIconKind::unreadMail, colors.accent, 18));
    eye_->setIcon(lineIcon(passwordHidden_ ? LineIconKind::eyeOff : LineIconKind::eye, colors.textSecondary, 20));
    ring_->setColor(colors.accent);
}

// Derives the state afresh from the account object, so it may be called at any time and
// repeatedly. Ready and busy, for example, leaves the links visible but disabled, locks the fields
// and shows the ring in place of the submit button. Not ready shows the notice, hides both links
// and locks the fields.
void LoginScreen::sync() {
    const bool ready = account_.cloudReady();
    const bool busy = account_.isBusy();
    const bool inputs = ready && !busy;
    unavailable_->setVisible(!ready);
    email_.edit->setEnabled(inputs);
    password_.edit->setEnabled(inputs);
    eye_->setEnabled(inputs);
    submit_->setEnabled(inputs);
    resend_->setEnabled(inputs);
    forgot_->setVisible(ready);
    forgot_->setEnabled(!busy);
    createAccount_->setVisible(ready);
    createAccount_->setEnabled(!busy);
    submit_->setVisible(!busy);
    ring_->setVisible(busy);
    const std::optional<AuthFailure> failure = account_.lastFailure();
    failure_->setVisible(failure.has_value());
    if (failure) failure_->setText(authFailureMessage(AppLocale{languageCode(), {}}, *failure));
    // Offered only when the last failure says that the address is not verified; any other failure,
    // or none, hides it.
    resend_->setVisible(failure && failure->code == AuthFailureCode::emailNotVerified);
}

// Moves the eye button when the password edit changes size, since no layout manages its position.
// The event is then passed on, so the edit still handles its own resize.
bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == password_.edit && event->type() == QEvent::Resize) placeEyeButton(password_.edit, eye_);
    return QWidget::eventFilter(watched, event);
}

// Both results are stored before they are combined: calling show() inside the && would skip the
// password field whenever the e-mail is wrong, and the user would see one error at a time.
bool LoginScreen::validate() {
    const bool email = email_.show(emailFieldError(texts(), email_.edit->text()));
    const bool password = password_.show(passwordFieldError(texts(), password_.edit->text()));
    return email && password;
}

// The predicate accepts no route as the one to stop at, so the sign-in screen does not stay below
// home.
void LoginScreen::openHome() {
    navigator_.pushNamedAndRemoveUntil("/", [](const Route&) { return false; });
}

// The screen can be destroyed during the wait, so self is tested before openHome(). On failure
// nothing is done here; sync() shows what the account object reports.
QCoro::Task<void> LoginScreen::signIn() {
    if (!validate()) co_return;
    QPointer<LoginScreen> self(this);
    const bool signedIn = co_await account_.signInWithEmailAndPassword(email_.edit->text(), password_.edit->text());
    if (signedIn && self) openHome();
}

// Needs the password too, so the whole form is validated. An empty result ends quietly; signedIn
// opens home, and any other result tells the user that the e-mail was sent again.
QCoro::Task<void> LoginScreen::resend() {
    if (!validate()) co_return;
    QPointer<LoginScreen> self(this);
    const std::optional<EmailVerificationFlowResult> result =
        co_await account_.resendEmailVerification(email_.edit->text(), languageCode(), password_.edit->text());
    if (!self || !result) co_return;
    if (*result == EmailVerificationFlowResult::signedIn) openHome();
    else showNotification(texts().loginVerificationResent(), this);
}

// Clears the failure of an earlier attempt before the dialog opens. The callbacks capture the
// account pointer and a copy of the language rather than this, so they do not depend on the
// screen. Only an answer that is present and true shows the notification; Cancel answers false.
QCoro::Task<void> LoginScreen::resetPassword() {
    account_.clearError();
    const QString language = languageCode();
    AuthProvider* account = &account_;
    auto* dialog = new PasswordResetDialog(
        account_, email_.edit->text().trimmed(),
        [account, language](QString email) { return account->sendPasswordResetEmail(email, language); },
        [locale = AppLocale{language, {}}](const AuthFailure& failure) { return authFailureMessage(locale, failure); });
    QPointer<LoginScreen> self(this);
    const std::optional<QVariant> answer = co_await ModalDialog::open(this, dialog, "password_reset");
    if (self && answer && answer->toBool()) showNotification(texts().loginResetLinkSent(), this);
}

}  // namespace quorvalen
