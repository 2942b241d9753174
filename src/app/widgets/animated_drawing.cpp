/*
 * Base for widgets that draw from an animation's value: each tick schedules a repaint, and
 * paintEvent passes the current value to the subclass's draw.
 */
#include "widgets/animated_drawing.h"

#include <QPainter>
#include <algorithm>

#include "widgets/frame_animation.h"

namespace quorvalen {

AnimatedDrawing::AnimatedDrawing(FrameAnimation* animation, double restingPhase, QWidget* parent)
    : QWidget(parent), animation_(animation), restingPhase_(restingPhase) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (animation_) connect(animation_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void AnimatedDrawing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A destroyed animation turns the QPointer null, and the drawing falls back to its resting
    // phase.
    draw(painter, animation_ ? animation_->value() : restingPhase_);
}

QColor withAlphaF(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

}  // namespace quorvalen
