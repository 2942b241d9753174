/*
 * Draws two small signs that let mouse events through to what lies beneath. The turning icon
 * starts its animation when shown, if motion is enabled, and stops it when hidden; each tick sets
 * its rotation. The flattening sign is painted from a single colour and asks for a repaint when
 * that changes.
 */
#include "screens/device_control/input_equalizer/equalizer_signs.h"

#include <QPainter>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

Turning::Turning(Scheduler& scheduler, int size, QWidget* parent)
    : LineIcon(LineIconKind::sync, size, parent), turn_(new FrameAnimation(scheduler, kTurn, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The value is scaled to radians: 0.25 gives about 1.57, a quarter turn.
    connect(turn_, &FrameAnimation::ticked, this, [this] { setRotation(turn_->value() * 2 * std::numbers::pi); });
}

bool Turning::isTurning() const { return turn_->isRunning(); }

void Turning::showEvent(QShowEvent* event) {
    LineIcon::showEvent(event);
    // The motion setting is read only here, so a change made while the icon is visible takes
    // effect at its next showing.
    sync();
}

void Turning::hideEvent(QHideEvent* event) {
    LineIcon::hideEvent(event);
    turn_->stop();
}

void Turning::sync() {
    if (MotionSettings::animationsEnabled()) turn_->repeat();
    else turn_->stop();
}

FlatteningSign::FlatteningSign(QWidget* parent) : QWidget(parent) {
    setFixedSize(22, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FlatteningSign::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void FlatteningSign::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    QColor bars = color_;
    // Scales the colour's own alpha, so a translucent colour stays in proportion.
    bars.setAlphaF(color_.alphaF() * 0.55f);
    painter.setPen(QPen(bars, 2.0, Qt::SolidLine, Qt::RoundCap));
    // Pairs of x and half height: with the middle at 11, the second bar runs from 4 to 18.
    const std::pair<double, double> strokes[] = {{2.0, 3.0}, {5.5, 7.0}, {9.0, 4.5}};
    for (const auto& [x, reach] : strokes) painter.drawLine(QPointF(x, middle - reach), QPointF(x, middle + reach));
    painter.setPen(QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF arrow[] = {{11.5, middle - 2.5}, {13.5, middle}, {11.5, middle + 2.5}};
    painter.drawPolyline(arrow, 3);
    painter.drawLine(QPointF(15.5, middle), QPointF(width() - 1.0, middle));
}

}  // namespace quorvalen
