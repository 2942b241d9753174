#pragma once

#include <QCoro/QCoroTask>

#include "screens/accounts/account_form.h"
#include "screens/accounts/account_screen.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace quorvalen {

class AuthProvider;
class BrandedBackgroundShell;
class Navigator;
class ProgressRing;
class Scheduler;

// "/login": e-mail and password sign-in, the password reset and the resend of the verification
// e-mail. It follows the account object and shows its last failure.
class LoginScreen : public AccountScreen {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 560;

    LoginScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool validate();
    void sync();
    void applyTexts() override;
    void applyTheme() override;
    void openHome();
    QCoro::Task<void> signIn();
    QCoro::Task<void> resend();
    QCoro::Task<void> resetPassword();

    AuthProvider& account_;
    Navigator& navigator_;
    BrandedBackgroundShell* shell_;
    QWidget* card_;
    QLabel* intro_;
    QLabel* unavailable_;
    AccountField email_;
    AccountField password_;
    QToolButton* eye_;
    QPushButton* forgot_;
    QPushButton* submit_;
    ProgressRing* ring_;
    QPushButton* createAccount_;
    QLabel* failure_;
    QPushButton* resend_;
    bool passwordHidden_ = true;
};

}  // namespace quorvalen
