/*
 * Paints a rounded card and blends its frame from the old colour to the new one: setFrame() starts
 * transition_, whose ticks repaint the widget, and paintEvent() mixes from_ and target_ by its
 * current value.
 */
#include "screens/device_control/widgets/framed_card.h"

#include <QPainter>

#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

FramedCard::FramedCard(Scheduler& scheduler, Millis transition, QWidget* parent)
    : QWidget(parent), transition_(new FrameAnimation(scheduler, transition, this)) {
    transition_->setValue(1);
    connect(transition_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void FramedCard::setFrame(const QColor& color, double width) {
    width_ = width;
    if (color == target_) {
        update();
        return;
    }
    const bool first = !target_.isValid();
    // Must run before target_ is overwritten: a change halfway through a blend starts from the
    // mixed colour on screen, so the frame does not jump.
    from_ = first ? color : lerpColor(from_, target_, transition_->value());
    target_ = color;
    playFromStart(*transition_, !first);
    update();
}

void FramedCard::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void FramedCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor frame = target_.isValid() ? lerpColor(from_, target_, transition_->value()) : colors.border;
    painter.setPen(QPen(frame, width_));
    painter.setBrush(fill_.isValid() ? fill_ : colors.surface);
    // Half the pen width keeps the whole stroke inside the widget.
    const double inset = width_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
}

}  // namespace quorvalen
