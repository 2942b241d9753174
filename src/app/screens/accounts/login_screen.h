#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "screens/accounts/account_form.h"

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
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 560;

    LoginScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const AppLocalizations& texts() const;
    QString languageCode() const;
    bool validate();
    void sync();
    void applyTexts();
    void applyTheme();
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
