#pragma once

#include <QWidget>

namespace quorvalen {

// A widget of the configuration step that takes its colours and texts from the theme once it is
// placed under the root, and again on every theme change.
class ThemedSection : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // Called only while a theme is found.
    virtual void applyLook() = 0;
    void refreshLook();
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace quorvalen
