#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

// A short account message with its buttons; each button closes the dialog with its answer.
class AccountNoticeDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;

    struct Action {
        QString key;
        QString text;
        QVariant answer;
        bool danger = false;
    };

    // The card is keyed `key`, the layer `key` + "_layer". An empty title shows none.
    AccountNoticeDialog(const QString& key, const QString& title, const QString& message, bool selectable,
                        QList<Action> actions);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QWidget* card_;
    QLabel* title_;
    QLabel* message_;
    QList<Action> actions_;
    QList<QPushButton*> buttons_;
};

}  // namespace quorvalen
