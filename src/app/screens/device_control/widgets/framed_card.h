#pragma once

#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// A rounded card on the surface colour whose frame colour and width change over a given time.
class FramedCard : public QWidget {
    Q_OBJECT
public:
    FramedCard(Scheduler& scheduler, Millis transition, QWidget* parent = nullptr);

    // The first colour is taken at once; later ones animate unless motion is reduced.
    void setFrame(const QColor& color, double width = 1.0);
    QColor frameColor() const { return target_; }
    double frameWidth() const { return width_; }
    void setFill(const QColor& fill);
    void setCornerRadius(double radius) { radius_ = radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameAnimation* transition_;
    QColor from_;
    QColor target_;
    QColor fill_;
    double width_ = 1.0;
    double radius_ = 14;
};

}  // namespace quorvalen
