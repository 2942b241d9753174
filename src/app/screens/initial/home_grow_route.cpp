/*
 * Shows a page growing out of the rectangle of the door that opened it. HomeGrowRoute creates a
 * HomeGrowTransition, which widens a rounded clip from the door to the full page while the page's
 * pixmap fades in, and RectClipper keeps the last clip path for reuse.
 */
#include "screens/initial/home_grow_route.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "screens/initial/stage/stage_curves.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

const QPainterPath& RectClipper::clipFor(const QRectF& rect, double radius) {
    // A repaint at the same step reuses the path; builds_ counts the rebuilds.
    if (rect != rect_ || radius != radius_) {
        rect_ = rect;
        radius_ = radius;
        path_ = QPainterPath();
        path_.addRoundedRect(rect, radius, radius);
        ++builds_;
    }
    return path_;
}

double HomeGrowTransition::sizeCurve(double value, bool forward) {
    return forward ? easeOutCubic(value) : easeInCubic(value);
}

double HomeGrowTransition::contentOpacity(double value, bool forward) {
    // Forward, the fade is over at 0.5. Backward it uses the upper half: 0.75 gives easeIn(0.5),
    // and from 0.5 down the input is 0.
    if (forward) return easeOut(std::clamp(value / 0.5, 0.0, 1.0));
    return easeIn(std::clamp((value - 0.5) / 0.5, 0.0, 1.0));
}

QRectF HomeGrowTransition::clipRect(const QSizeF& size, double value, bool forward) const {
    const double s = sizeCurve(value, forward);
    const QRectF full(QPointF(0, 0), size);
    // Each edge moves in a straight line with s: a door at left 100 has its clip at 75 when s is
    // 0.25.
    return {doorRect_.left() + (full.left() - doorRect_.left()) * s, doorRect_.top() + (full.top() - doorRect_.top()) * s,
            doorRect_.width() + (full.width() - doorRect_.width()) * s,
            doorRect_.height() + (full.height() - doorRect_.height()) * s};
}

double HomeGrowTransition::clipRadius(double value, bool forward) const {
    return radius_ * (1 - sizeCurve(value, forward));
}

void HomeGrowTransition::paint(QPainter& painter, const QPixmap& page, const QSizeF& size, double value,
                               bool forward) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clipper_.clipFor(clipRect(size, value, forward), clipRadius(value, forward)));
    painter.setOpacity(contentOpacity(value, forward));
    // Drawn at full size, so the page stays still while the clip opens over it.
    painter.drawPixmap(QRectF(QPointF(0, 0), size), page, QRectF(page.rect()));
}

HomeGrowRoute::HomeGrowRoute(QString name, QWidget* content, QRectF doorRect, double radius)
    : Route(std::move(name), RouteKind::page, content) {
    auto transition = std::make_shared<HomeGrowTransition>(doorRect, radius);
    // Taken before the move below, which leaves transition empty.
    grow_ = transition.get();
    setTransition(std::move(transition));
}

}  // namespace quorvalen
