#pragma once

#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

// A small spinning arc that stands for work in progress; it turns only while shown.
class ProgressRing : public AnimatedDrawing {
    Q_OBJECT
public:
    static constexpr Millis kPeriod{1000};
    ProgressRing(Scheduler& scheduler, int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void draw(QPainter& painter, double phase) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    FrameAnimation* spin_;
    QColor color_{Qt::white};
};

}  // namespace quorvalen
