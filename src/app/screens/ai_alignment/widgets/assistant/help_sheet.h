#pragma once

#include <QStringList>

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace quorvalen {

// A sheet of explanations resting on the bottom edge: the title with a close button, then the
// paragraphs, scrolling once they pass 85 % of the window's height.
class HelpSheet : public ModalDialog {
    Q_OBJECT
public:
    static constexpr double kMaxHeightShare = 0.85;
    static constexpr int kMaxWidth = 640;

    HelpSheet(QString title, QStringList paragraphs, QWidget* parent = nullptr);
    QScrollArea* body() const { return scroll_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* title_;
    QPushButton* close_;
    QScrollArea* scroll_;
    QWidget* paragraphs_;
};

}  // namespace quorvalen
