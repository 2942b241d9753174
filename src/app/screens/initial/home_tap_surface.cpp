/*
 * Turns left clicks and three keys into calls of one stored action. A mouse press only marks the
 * widget and the release runs the action, while a key runs it at once.
 */
#include "screens/initial/home_tap_surface.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace quorvalen {

HomeTapSurface::HomeTapSurface(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void HomeTapSurface::setTap(std::function<void()> tap) {
    tap_ = std::move(tap);
    setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Forgets a press in progress, so its release does nothing even if a new action is set
    // meanwhile.
    if (!tap_) pressed_ = false;
    tapChanged();
    update();
}

void HomeTapSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tap_) return;
    pressed_ = true;
    update();
}

void HomeTapSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return;
    pressed_ = false;
    update();
    // Releasing outside the widget cancels the click.
    if (rect().contains(event->position().toPoint()) && tap_) {
        // The action may delete this widget: run a copy.
        const std::function<void()> tap = tap_;
        tap();
    }
}

void HomeTapSurface::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Without an action these keys go on to the base class like others.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && tap_) {
        const std::function<void()> tap = tap_;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quorvalen
