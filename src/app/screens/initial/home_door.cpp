/*
 * Opens a named route out of a face's rectangle and runs the press feedback for that face. The
 * pointer methods feed setPressed(), which drives press_ between 0 and 1; scale() reads it, and
 * changed() tells the face about new states and animation ticks. open() gives a haptic tap and
 * leaves the choice between a plain push and a HomeGrowRoute to openGrowing().
 */
#include "screens/initial/home_door.h"

#include <QWidget>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "screens/initial/home_grow_route.h"
#include "services/haptic_feedback.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

Navigator* nearestNavigator(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return navigator;
    return appNavigatorKey().currentState();
}

Route* openGrowing(const QWidget* context, const QString& routeName, const QRectF& globalRect, double radius) {
    Navigator* navigator = nearestNavigator(context);
    if (!navigator) return nullptr;
    if (!MotionSettings::animationsEnabled()) return navigator->pushNamed(routeName);
    QWidget* content = navigator->buildContent(routeName);
    if (!content) return navigator->pushNamed(routeName);
    // Only the corner is mapped; the size is taken over as it is.
    const QRectF local(navigator->mapFromGlobal(globalRect.topLeft()), globalRect.size());
    return navigator->push(std::make_unique<HomeGrowRoute>(routeName, content, local, radius));
}

HomeDoor::HomeDoor(Scheduler& scheduler, QString routeName, double radius, QObject* parent)
    : QObject(parent), routeName_(std::move(routeName)), radius_(radius),
      press_(new FrameAnimation(scheduler, Millis(120), this)) {
    connect(press_, &FrameAnimation::ticked, this, &HomeDoor::changed);
}

void HomeDoor::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Passes the same state again so the feedback follows the new enabled_: a held door eases back
    // when disabled and in again when enabled.
    setPressed(pressed_);
}

// Linear in the animation's value: halfway, at 0.5, the scale is 0.98.
double HomeDoor::scale() const { return 1.0 - (1.0 - kPressedScale) * press_->value(); }

void HomeDoor::pointerDown(QPointF position) {
    downAt_ = position;
    setPressed(true);
}

void HomeDoor::pointerMove(QPointF position) {
    const QPointF moved = position - downAt_;
    // Measured from the point of the press. Coming back within the slop does not press again; that
    // takes a new pointerDown().
    if (std::hypot(moved.x(), moved.y()) > kSlop) setPressed(false);
}

void HomeDoor::pointerUp() { setPressed(false); }

void HomeDoor::setPressed(bool pressed) {
    const bool changedValue = pressed_ != pressed;
    pressed_ = pressed;
    const bool shown = pressed_ && enabled_ && MotionSettings::animationsEnabled();
    // The first test serves setEnabled(), where pressed_ stays the same: a held door at value 1
    // that gets disabled has shown false against a value above 0, so it is sent back to 0.
    if (shown != (press_->value() > 0 || press_->isRunning()) || changedValue) {
        if (MotionSettings::animationsEnabled()) press_->animateTo(shown ? 1 : 0);
        else press_->setValue(0);
    }
    if (changedValue) emit changed();
}

bool HomeDoor::open(const QWidget* context, QPointF globalTopLeft, QSizeF size) {
    if (!enabled_) return false;
    HapticFeedback::impact(HapticImpact::light);
    return openGrowing(context, routeName_, QRectF(globalTopLeft, size), radius_) != nullptr;
}

}  // namespace quorvalen
