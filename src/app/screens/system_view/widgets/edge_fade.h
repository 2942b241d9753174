#pragma once

#include <QWidget>

class QScrollArea;

namespace quorvalen {

// A fade into the deep background towards one end (bottom or right), painted at an opacity and
// transparent to the pointer.
class EdgeFade : public QWidget {
    Q_OBJECT
public:
    EdgeFade(Qt::Orientation along, QWidget* parent = nullptr);
    void setAlong(Qt::Orientation along);
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation along_;
    double opacity_ = 0.0;
};

// A frameless scroll area of content on a clear background; resizable makes the content take the viewport's width.
QScrollArea* clearScrollArea(QWidget* parent, bool resizable, QWidget* content);

}  // namespace quorvalen
