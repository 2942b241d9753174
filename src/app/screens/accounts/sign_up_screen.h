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

// "/sign-up": creates an e-mail account, then asks the user to verify the address and return to
// the sign-in screen. Without the cloud it only says that registration is off.
class SignUpScreen : public AccountScreen {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 560;
    static constexpr int kMinimumPasswordLength = 6;

    SignUpScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent = nullptr);

    bool created() const { return created_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool validate();
    void sync();
    void applyTexts() override;
    void applyTheme() override;
    void backToLogin();
    QCoro::Task<void> createAccount();

    AuthProvider& account_;
    Navigator& navigator_;
    BrandedBackgroundShell* shell_;
    QWidget* card_;
    // Without the cloud.
    QWidget* disabledPage_;
    QLabel* disabledTitle_;
    QLabel* disabledHint_;
    QPushButton* disabledBack_;
    // The form.
    QWidget* formPage_;
    QLabel* intro_;
    AccountField email_;
    AccountField password_;
    AccountField confirmation_;
    QToolButton* passwordEye_;
    QToolButton* confirmationEye_;
    QPushButton* submit_;
    ProgressRing* ring_;
    QLabel* failure_;
    QPushButton* failureBack_;
    // After the account was created.
    QWidget* createdPage_;
    QLabel* mailIcon_;
    QLabel* verifyTitle_;
    QLabel* verifyMessage_;
    QLabel* createdEmail_;
    QPushButton* createdBack_;

    bool passwordHidden_ = true;
    bool confirmationHidden_ = true;
    bool created_ = false;
};

}  // namespace quorvalen
