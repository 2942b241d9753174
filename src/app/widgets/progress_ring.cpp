/*
 * Draws a three-quarter arc whose start angle follows a repeating animation, started on show and
 * stopped on hide.
 */
#include "widgets/progress_ring.h"

#include <QPainter>

#include "widgets/frame_animation.h"

namespace quorvalen {

ProgressRing::ProgressRing(Scheduler& scheduler, int size, QWidget* parent)
    : AnimatedDrawing(nullptr, 0, parent), spin_(new FrameAnimation(scheduler, kPeriod, this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The base class is given no animation, so the ring must request its own repaint on each tick.
    connect(spin_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ProgressRing::draw(QPainter& painter, double) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise; counting down turns the ring
    // clockwise. A value of 0.25 starts at 270 degrees, or 4320.
    const int start = static_cast<int>((1.0 - spin_->value()) * 360 * 16);
    painter.drawArc(box, start, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent* event) {
    spin_->repeat();
    AnimatedDrawing::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent* event) {
    spin_->stop();
    AnimatedDrawing::hideEvent(event);
}

}  // namespace quorvalen
