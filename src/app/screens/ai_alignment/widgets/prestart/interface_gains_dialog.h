#pragma once

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class LineIcon;

// Before a start with the audio interface: the gains to set on it, then "Continue" (true).
// Dismissed, it gives no answer.
class InterfaceGainsDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;

    explicit InterfaceGainsDialog(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QList<LineIcon*> icons_;
    QList<QLabel*> lines_;
    QPushButton* continue_;
};

}  // namespace quorvalen
