#pragma once

#include <QMargins>
#include <QWidget>

class QBoxLayout;

namespace quorvalen {

// The rounded card of the end and error views, on the theme's raised surface, around one child.
class FrameCard : public QWidget {
    Q_OBJECT
public:
    FrameCard(QWidget* child, QMargins padding, int maxWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Adds the card to a column centred across it: up to its widest, the rest of the width split on both sides.
void addCentredCard(QBoxLayout* column, FrameCard* card);

}  // namespace quorvalen
