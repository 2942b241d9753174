/*
 * Declares a modal dialog that gets its sending function and its failure wording from the caller,
 * so it knows neither the request nor the language of the e-mail. The result travels through the
 * modal's answer: true after a successful send, false after Cancel.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "screens/accounts/account_form.h"
#include "services/auth_failure.h"
#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AuthProvider;
class ProgressRing;

// Asks for the account e-mail and sends the reset link; closes with true once it went out.
class PasswordResetDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360;
    using Submit = std::function<QCoro::Task<bool>(QString email)>;

    // Keeps a reference to account, which must outlive the dialog.
    PasswordResetDialog(AuthProvider& account, QString initialEmail, Submit submit,
                        std::function<QString(const AuthFailure&)> failureText);

    bool isSubmitting() const { return submitting_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> submit();
    void applyTexts();
    void applyTheme();
    void syncEnabled();

    AuthProvider& account_;
    Submit submit_;
    std::function<QString(const AuthFailure&)> failureText_;
    QWidget* card_;
    QLabel* title_;
    QLabel* intro_;
    AccountField email_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* send_;
    // Null until a show event finds the app, so test it before use.
    ProgressRing* ring_ = nullptr;
    bool submitting_ = false;
};

}  // namespace quorvalen
