/*
 * Runs account creation as one card with three pages: a notice when the cloud service is not
 * ready, the form, and a confirmation that asks the user to verify the address. sync() picks the
 * page from the account object and created_, and runs on each change of that object.
 * createAccount() validates the form, waits for the account object and sets created_ on success,
 * which moves the card to the last page. The back buttons on the three pages share backToLogin().
 */
#include "screens/accounts/sign_up_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "services/auth_provider.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/branded_background_shell.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// Makes an empty page with a vertical layout and no margins, as the card supplies those. The
// constructor casts the page's layout back to QVBoxLayout, so the layout type must stay the same.
QWidget* page(QWidget* parent, const char* key) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(key);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return widget;
}

// Plain text keeps tag-like characters in an e-mail address or failure message from being read as
// rich text.
QLabel* wrapped(QWidget* parent, const char* key, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

// Each page must be initialised before the widgets parented to it, and each password field before
// its eye button. C++ follows the declaration order in the class, not the order of this list.
SignUpScreen::SignUpScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent)
    : AccountScreen(parent),
      account_(account),
      navigator_(navigator),
      card_(new QWidget),
      disabledPage_(page(card_, "sign_up_disabled")),
      disabledTitle_(wrapped(disabledPage_, "sign_up_disabled_title", Qt::AlignHCenter)),
      disabledHint_(wrapped(disabledPage_, "sign_up_disabled_hint", Qt::AlignHCenter)),
      disabledBack_(new QPushButton(disabledPage_)),
      formPage_(page(card_, "sign_up_form")),
      intro_(wrapped(formPage_, "sign_up_intro")),
      email_(makeAccountField(formPage_, "sign_up_email_field")),
      password_(makeAccountField(formPage_, "sign_up_password_field")),
      confirmation_(makeAccountField(formPage_, "sign_up_confirm_password_field")),
      passwordEye_(makeEyeButton(password_.edit, "sign_up_password_visibility_button")),
      confirmationEye_(makeEyeButton(confirmation_.edit, "sign_up_confirm_password_visibility_button")),
      submit_(new QPushButton(formPage_)),
      ring_(new ProgressRing(scheduler, 20, formPage_)),
      failure_(wrapped(formPage_, "sign_up_failure_text")),
      failureBack_(new QPushButton(formPage_)),
      createdPage_(page(card_, "sign_up_created")),
      mailIcon_(new QLabel(createdPage_)),
      verifyTitle_(wrapped(createdPage_, "sign_up_verify_title", Qt::AlignHCenter)),
      verifyMessage_(wrapped(createdPage_, "sign_up_verify_message", Qt::AlignHCenter)),
      createdEmail_(wrapped(createdPage_, "sign_up_created_email", Qt::AlignHCenter)),
      createdBack_(new QPushButton(createdPage_)) {
    setObjectName("sign_up_screen");
    card_->setObjectName("sign_up_surface_card");
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setMaximumWidth(kCardMaxWidth);
    email_.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    disabledBack_->setObjectName("sign_up_disabled_back_button");
    submit_->setObjectName("sign_up_submit_button");
    ring_->setObjectName("sign_up_progress");
    failureBack_->setObjectName("sign_up_failure_back_button");
    createdBack_->setObjectName("sign_up_created_back_button");
    mailIcon_->setObjectName("sign_up_mail_icon");
    mailIcon_->setAlignment(Qt::AlignHCenter);

    disabledPage_->layout()->addWidget(disabledTitle_);
    disabledPage_->layout()->addWidget(disabledHint_);
    // The cast is needed for the alignment argument, which QLayout::addWidget() does not take.
    // Centring also keeps the button at its own width instead of stretching it across the card.
    static_cast<QVBoxLayout*>(disabledPage_->layout())->addWidget(disabledBack_, 0, Qt::AlignHCenter);

    auto* form = static_cast<QVBoxLayout*>(formPage_->layout());
    form->addWidget(intro_);
    form->addSpacing(4);
    for (const AccountField* field : {&email_, &password_, &confirmation_}) {
        form->addWidget(field->label);
        form->addWidget(field->edit);
        form->addWidget(field->error);
    }
    form->addSpacing(6);
    form->addWidget(submit_);
    form->addWidget(ring_, 0, Qt::AlignHCenter);
    form->addWidget(failure_);
    form->addWidget(failureBack_, 0, Qt::AlignHCenter);

    auto* done = static_cast<QVBoxLayout*>(createdPage_->layout());
    done->addWidget(mailIcon_);
    done->addWidget(verifyTitle_);
    done->addWidget(verifyMessage_);
    done->addWidget(createdEmail_);
    done->addSpacing(6);
    done->addWidget(createdBack_, 0, Qt::AlignHCenter);

    // The three pages sit in the same column. Hidden widgets take no room in a Qt layout, so the
    // card shows just the page that sync() made visible.
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(disabledPage_);
    column->addWidget(formPage_);
    column->addWidget(createdPage_);

    // Sets shell_, which applyTexts() at the end of the constructor uses for the title.
    shell_ = mountCard(card_);

    password_.edit->installEventFilter(this);
    confirmation_.edit->installEventFilter(this);
    // Each password field has its own flag, so revealing one leaves the other masked. applyTheme()
    // is called to swap the eye icon.
    connect(passwordEye_, &QToolButton::clicked, this, [this] {
        passwordHidden_ = !passwordHidden_;
        password_.edit->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
        applyTheme();
    });
    connect(confirmationEye_, &QToolButton::clicked, this, [this] {
        confirmationHidden_ = !confirmationHidden_;
        confirmation_.edit->setEchoMode(confirmationHidden_ ? QLineEdit::Password : QLineEdit::Normal);
        applyTheme();
    });
    // While a request runs the button is disabled by sync(), and click(), which Enter uses, does
    // nothing then; this is what prevents a second request from the form.
    connect(submit_, &QPushButton::clicked, this, [this] { detach(createAccount(), "sign_up_screen"); });
    // Enter in any field sends the form.
    for (const AccountField* field : {&email_, &password_, &confirmation_})
        connect(field->edit, &QLineEdit::returnPressed, submit_, &QPushButton::click);
    for (QPushButton* back : {disabledBack_, failureBack_, createdBack_})
        connect(back, &QPushButton::clicked, this, &SignUpScreen::backToLogin);
    connect(&account_, &AuthProvider::changed, this, &SignUpScreen::sync);
    // Also brings the first page up, because applyTexts() ends with sync().
    applyTexts();
}

// The closing sync() rewrites a visible failure in the current language. createdEmail_ is not set
// here, since it holds the user's address and not a translation.
void SignUpScreen::applyTexts() {
    const AppLocalizations& t = texts();
    shell_->setTitle(t.signUpTitle(), t.signUpSubtitle());
    disabledTitle_->setText(t.signUpDisabled());
    disabledHint_->setText(t.signUpUseExistingAccount());
    intro_->setText(t.signUpIntro());
    email_.label->setText(t.accountEmailLabel());
    password_.label->setText(t.accountPasswordLabel());
    confirmation_.label->setText(t.accountConfirmPasswordLabel());
    submit_->setText(t.signUpSubmit());
    verifyTitle_->setText(t.signUpVerifyTitle());
    verifyMessage_->setText(t.signUpVerifyMessage());
    for (QPushButton* back : {disabledBack_, failureBack_, createdBack_}) back->setText(t.signUpBackToLogin());
    sync();
}

// Returns early while no theme data can be found for this widget. Besides the colours it draws the
// eye icons from the two hidden flags, which is why the eye buttons call it.
void SignUpScreen::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleAccountCard(card_, this);
    const QString emphasised = QString("color: %1; font-size: 18px; font-weight: 600;").arg(colors.textPrimary.name());
    const QString body = QString("color: %1; font-size: 14px;").arg(colors.textSecondary.name());
    disabledTitle_->setStyleSheet(emphasised);
    verifyTitle_->setStyleSheet(emphasised);
    disabledHint_->setStyleSheet(body);
    verifyMessage_->setStyleSheet(body);
    intro_->setStyleSheet(QString("color: %1; font-size: 15px;").arg(colors.textPrimary.name()));
    createdEmail_->setStyleSheet(QString("color: %1; font-size: 14px; font-weight: 600;").arg(colors.accent.name()));
    failure_->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colors.danger.name()));
    for (const AccountField* field : {&email_, &password_, &confirmation_}) styleAccountField(*field, this);
    styleMainButton(submit_, this);
    styleTextButton(failureBack_, this);
    for (QPushButton* back : {disabledBack_, createdBack_}) {
        styleOutlinedButton(back, this);
        back->setIcon(lineIcon(LineIconKind::arrowBack, colors.accent, 18));
    }
    submit_->setIcon(lineIcon(LineIconKind::personAdd, colors.onButtonFill, 18));
    mailIcon_->setPixmap(lineIcon(LineIconKind::markEmailRead, colors.accent, 64).pixmap(64, 64));
    passwordEye_->setIcon(
        lineIcon(passwordHidden_ ? LineIconKind::eyeOff : LineIconKind::eye, colors.textSecondary, 20));
    confirmationEye_->setIcon(
        lineIcon(confirmationHidden_ ? LineIconKind::eyeOff : LineIconKind::eye, colors.textSecondary, 20));
    ring_->setColor(colors.accent);
}

// Exactly one page is visible: not ready gives the notice whatever created_ says, ready without
// created_ gives the form, and ready with created_ gives the confirmation. If the service drops
// out after a sign-up, the notice appears, and the confirmation returns once it is ready again.
// Within the form, busy locks the fields and puts the ring in place of the submit button.
void SignUpScreen::sync() {
    const bool ready = account_.cloudReady();
    const bool busy = account_.isBusy();
    const bool inputs = ready && !busy;
    disabledPage_->setVisible(!ready);
    formPage_->setVisible(ready && !created_);
    createdPage_->setVisible(ready && created_);
    for (const AccountField* field : {&email_, &password_, &confirmation_}) field->edit->setEnabled(inputs);
    passwordEye_->setEnabled(inputs);
    confirmationEye_->setEnabled(inputs);
    submit_->setEnabled(inputs);
    submit_->setVisible(!busy);
    ring_->setVisible(busy);
    const std::optional<AuthFailure> failure = account_.lastFailure();
    failure_->setVisible(failure.has_value());
    if (failure) failure_->setText(authFailureMessage(AppLocale{languageCode(), {}}, *failure));
    // The way back under the message is offered for this one failure code; with any other failure
    // the user stays on the form to try again.
    failureBack_->setVisible(failure && failure->code == AuthFailureCode::emailVerificationSendFailed);
    // The card sizes itself to the page again.
    for (QWidget* page : {disabledPage_, formPage_, createdPage_}) page->updateGeometry();
}

// The eye buttons are positioned by hand, so each is placed again when its own edit changes size.
// The event goes on to the edit as usual.
bool SignUpScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == password_.edit) placeEyeButton(password_.edit, passwordEye_);
        if (watched == confirmation_.edit) placeEyeButton(confirmation_.edit, confirmationEye_);
    }
    return QWidget::eventFilter(watched, event);
}

// The length is checked only if passwordFieldError() found nothing, so its message wins over the
// one for a short password. The confirmation must match exactly, without trimming: with the
// password "secret12", an empty confirmation asks for one and "secret13" reports a mismatch. The
// three show() calls run before their results are combined, so that the errors appear together.
bool SignUpScreen::validate() {
    const AppLocalizations& t = texts();
    const QString password = password_.edit->text();
    const QString confirmation = confirmation_.edit->text();
    QString passwordError = passwordFieldError(t, password);
    if (passwordError.isEmpty() && password.size() < kMinimumPasswordLength) passwordError = t.accountPasswordTooShort();
    QString confirmationError;
    if (confirmation.isEmpty()) confirmationError = t.accountConfirmYourPassword();
    else if (confirmation != password) confirmationError = t.accountPasswordsDoNotMatch();
    const bool email = email_.show(emailFieldError(t, email_.edit->text()));
    const bool passwordOk = password_.show(passwordError);
    const bool confirmationOk = confirmation_.show(confirmationError);
    // Shown or hidden error lines can change the height the form needs, so the layout is asked to
    // measure it again.
    formPage_->updateGeometry();
    return email && passwordOk && confirmationOk;
}

// Pops when there is a route below, as after the sign-in screen pushed this one, which brings that
// screen back as it was left. With nothing to pop, the sign-in route is opened by name instead.
void SignUpScreen::backToLogin() {
    if (navigator_.canPop()) navigator_.pop();
    else navigator_.pushNamedAndRemoveUntil("/login", nullptr);
}

// The trimmed address is copied before the wait, so the confirmation page names the address that
// was sent, whatever the field holds later. The password goes out as typed. After the wait the
// screen may be gone, so self is tested before any member is used; a failure leaves the form in
// place, where sync() shows the message.
QCoro::Task<void> SignUpScreen::createAccount() {
    if (!validate()) co_return;
    QPointer<SignUpScreen> self(this);
    const QString email = email_.edit->text().trimmed();
    const bool done = co_await account_.createUserWithEmailAndPassword(email, languageCode(), password_.edit->text());
    if (!self || !done) co_return;
    created_ = true;
    createdEmail_->setText(email);
    // Needed even though sync() follows the account object: a change signalled during the wait was
    // handled while created_ was still false and left the form visible.
    sync();
}

}  // namespace quorvalen
