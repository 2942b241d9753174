/*
 * Watches a button's mouse events and reports horizontal movement in steps. Presses and short
 * moves still reach the button, so a plain click works; once a drag starts, the moves it reports
 * and the final release are consumed.
 */
#include "screens/landing/widgets/sidebar_handle_drag.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <cstdlib>

namespace quorvalen {

SidebarHandleDrag::SidebarHandleDrag(QAbstractButton* handle, std::function<bool()> enabled,
                                     std::function<void(double)> onDrag)
    : QObject(handle), handle_(handle), enabled_(std::move(enabled)), onDrag_(std::move(onDrag)) {
    handle_->installEventFilter(this);
}

bool SidebarHandleDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != handle_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressAt_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            dragging_ = false;
            break;
        case QEvent::MouseMove: {
            if (!pressAt_ || !enabled_()) break;
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const int dx = at.x() - pressAt_->x();
            if (!dragging_ && std::abs(dx) < kThreshold) break;
            if (!dragging_) {
                dragging_ = true;
                // The release of a drag never reaches the button, so its pressed state has to be
                // cleared here.
                handle_->setDown(false);
            }
            // Each step is measured from the last: pressed at 100, moves to 103, 105 and 108
            // report nothing, 5 and 3.
            onDrag_(dx);
            pressAt_ = at;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const bool dragged = dragging_;
            pressAt_.reset();
            dragging_ = false;
            if (dragged) return true;
            break;
        }
        default:
            break;
    }
    return false;
}

}  // namespace quorvalen
