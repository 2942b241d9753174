#pragma once

#include <QWidget>

#include "services/app_update_gate.h"

class QLabel;
class QScrollArea;

namespace quorvalen {

class AppUpdater;
class UpdateButton;

// The full-window screen of a required update: brand image, title, text and either the update
// button or the store hint. It cannot be closed; it goes when the lock does.
class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 480;
    static constexpr int kLogoHeight = 96;

    UpdateRequiredScreen(const AppUpdater& updater, QWidget* parent = nullptr);

    void setLock(const RequiredUpdate& lock);
    // The button when the lock has a link, else the screen itself.
    void takeFocus();
    UpdateButton* updateButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTexts();
    void applyTheme();

    QScrollArea* scroll_;
    QWidget* column_;
    QLabel* logo_;
    QLabel* title_;
    QLabel* message_;
    QLabel* storeHint_;
    UpdateButton* button_;
    QString logoKey_;
};

}  // namespace quorvalen
