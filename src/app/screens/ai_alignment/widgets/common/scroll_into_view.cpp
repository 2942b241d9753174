/*
 * Scrolls the closest enclosing scroll area vertically until a widget sits where the policy wants
 * it, at once or as an eased glide. The goal is computed once from the current layout, so later
 * layout changes don't redirect a running glide.
 */
#include "screens/ai_alignment/widgets/common/scroll_into_view.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "widgets/frame_animation.h"

namespace quorvalen {

QScrollArea* nearestScrollArea(const QWidget* widget) {
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) return area;
    return nullptr;
}

void scrollIntoView(QWidget* target, Scheduler& scheduler, Millis duration, ScrollPolicy policy) {
    // A null target finds no area, so the return below comes before target is used.
    QScrollArea* area = nearestScrollArea(target);
    if (!area || !area->widget()) return;
    QScrollBar* bar = area->verticalScrollBar();
    // Measured in the content widget's coordinates, the same scale as the bar's value, so both can
    // be compared directly.
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    const int bottom = top + target->height();
    const int viewTop = bar->value();
    const int viewHeight = area->viewport()->height();
    int goal = viewTop;
    switch (policy) {
        case ScrollPolicy::alignStart: goal = top; break;
        case ScrollPolicy::keepVisibleAtEnd:
            // With the view at 0 and 300 high, a bottom edge at 350 gives a goal of 50; a target
            // already above that edge doesn't move the view.
            if (bottom > viewTop + viewHeight) goal = bottom - viewHeight;
            break;
        case ScrollPolicy::keepVisibleAtStart:
            if (top < viewTop) goal = top;
            break;
    }
    // A target near the end can't always reach the top: a goal of 900 with a maximum of 700
    // becomes 700.
    goal = std::clamp(goal, bar->minimum(), bar->maximum());
    if (goal == viewTop) return;
    if (duration.count() <= 0) {
        bar->setValue(goal);
        return;
    }
    auto* glide = new FrameAnimation(scheduler, duration, area);
    QPointer<QScrollBar> guardedBar(bar);
    QObject::connect(glide, &FrameAnimation::ticked, area, [glide, guardedBar, viewTop, goal] {
        const double t = glide->value();
        if (guardedBar) guardedBar->setValue(viewTop + int(std::lround((goal - viewTop) * easeOut(t))));
        // Deferred deletion, because this runs inside a signal of the animation itself.
        if (t >= 1.0) glide->deleteLater();
    });
    glide->animateTo(1.0);
}

}  // namespace quorvalen
