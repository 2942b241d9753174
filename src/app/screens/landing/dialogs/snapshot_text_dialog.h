#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "widgets/modal_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvalen {

// One text field with Cancel and a confirming button: the rename of a saved graph and the name of
// an exchange file. A tap outside dismisses it; Enter or the confirming button answers the text,
// once. Keys: key + "_input", "_cancel_button", "_save_button".
class SnapshotTextDialog : public ModalDialog {
    Q_OBJECT
public:
    struct Options {
        QString key;
        // The field's key; none: key + "_input".
        QString inputKey;
        QString title;
        QString text;
        QString hint;
        QString confirm;
        // 0: no limit; otherwise the field takes at most this many characters and counts them.
        int maxLength = 0;
        bool focusAndSelect = false;
    };

    explicit SnapshotTextDialog(Options options, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void answer();
    void applyLook();
    void updateCounter();

    Options options_;
    QLabel* title_;
    QLineEdit* field_;
    QLabel* counter_ = nullptr;
    QPushButton* cancel_;
    QPushButton* confirm_;
    bool answered_ = false;
};

// The entered text, or none when dismissed.
QCoro::Task<std::optional<QString>> showSnapshotRenameDialog(QWidget* context, QString currentName);
// The entered text trimmed, or none when dismissed.
QCoro::Task<std::optional<QString>> showSnapshotFileNameDialog(QWidget* context, QString defaultName);

}  // namespace quorvalen
