#pragma once

#include <QCoro/QCoroTask>

#include "screens/accounts/account_form.h"
#include "screens/accounts/account_screen.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AuthProvider;
class BrandedBackgroundShell;
class Navigator;
class ProgressRing;
class Scheduler;
struct AccountDeletionOutcome;

// "/delete-account": deletes the signed-in account once "DELETE" was typed and confirmed, then
// tells what is left for the user to do and opens the sign-in screen.
class DeleteAccountScreen : public AccountScreen {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 560;
    static constexpr const char* kConfirmationWord = "DELETE";

    DeleteAccountScreen(AuthProvider& account, Navigator& navigator, Scheduler& scheduler, QWidget* parent = nullptr);

    bool canDelete() const { return canDelete_; }
    // The paragraphs of the steps-left dialog; empty when nothing is left.
    static QString stepsLeftText(const AccountDeletionOutcome& outcome);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts() override;
    void applyTheme() override;
    void sync();
    void onConfirmationEdited(const QString& text);
    QCoro::Task<void> deleteAccount();

    AuthProvider& account_;
    Navigator& navigator_;
    BrandedBackgroundShell* shell_;
    QWidget* card_;
    QLabel* cardTitle_;
    QWidget* warning_;
    QLabel* warningIcon_;
    QLabel* warningText_;
    QLabel* instruction_;
    AccountField confirmation_;
    QPushButton* delete_;
    ProgressRing* ring_;
    bool canDelete_ = false;
    bool guarded_ = false;
};

}  // namespace quorvalen
