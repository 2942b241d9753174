#pragma once

#include <QMargins>
#include <QWidget>

namespace quorvalen {

// The rounded card of the end and error views, on the theme's raised surface, around one child.
class FrameCard : public QWidget {
    Q_OBJECT
public:
    FrameCard(QWidget* child, QMargins padding, int maxWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvalen
