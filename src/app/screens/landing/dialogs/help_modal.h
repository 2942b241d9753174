#pragma once

#include <QWidget>

#include "widgets/line_icon.h"
#include "widgets/modal_dialog.h"

class QLabel;
class QScrollArea;

namespace quorvalen {

// One entry of the lab's quick guide: the icon in a tinted box, the title over the description.
class HelpItem : public QWidget {
    Q_OBJECT
public:
    HelpItem(LineIconKind icon, const QString& title, const QString& description, QWidget* parent = nullptr);
    QString title() const;
    void applyLook();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* tile_;
    LineIcon* icon_;
    QLabel* title_;
    QLabel* description_;
};

// The lab's quick guide: a card of its seven entries, in the application's language.
class HelpModal : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMaxHeight = 520;

    explicit HelpModal(QWidget* parent = nullptr);
    QScrollArea* list() const { return list_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();
    LineIcon* headerIcon_;
    QLabel* title_;
    QWidget* divider_;
    QScrollArea* list_;
    QWidget* entries_;
};

// Shows the guide and returns at once.
void showHelpModal(QWidget* context);

}  // namespace quorvalen
