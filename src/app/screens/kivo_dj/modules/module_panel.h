#pragma once

#include <QWidget>

namespace quorvalen {

// The frame of a module in a desk slot: a dark rounded box with a thin border around its content.
class ModulePanel : public QWidget {
    Q_OBJECT
public:
    ModulePanel(QWidget* content, int padding, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace quorvalen
