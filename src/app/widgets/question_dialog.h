#pragma once

#include <QString>

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

// A question with a cancel and a confirming button: answers true for the confirming one; cancel, the
// back action or a tap outside answer none. Keys: key + "_dialog", "_title", "_text", "_cancel", "_confirm".
class QuestionDialog : public ModalDialog {
    Q_OBJECT
public:
    enum class Tone { accent, danger };

    struct Texts {
        QString title;  // none when empty
        QString question;
        QString cancel;
        QString confirm;
    };

    QuestionDialog(const QString& key, Texts texts, Tone tone, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* title_;
    QLabel* text_;
    QPushButton* cancel_;
    QPushButton* confirm_;
    Tone tone_;
};

}  // namespace quorvalen
