#pragma once

#include <QString>

#include "core/time/scheduler.h"

class QPainter;
class QPixmap;
class QSizeF;

namespace quorvalen {

// How a page route enters over the page below it and leaves again. The navigator runs it on its
// scheduler from 0 to 1 when the route is pushed, and from 1 back to 0 when it is popped.
class PageTransition {
public:
    // The default duration of every page transition.
    static constexpr Millis kDefaultDuration{300};

    virtual ~PageTransition() = default;
    virtual Millis duration() const { return kDefaultDuration; }
    // The key of the layer that shows the transition.
    virtual QString key() const { return {}; }
    // Draws the entering or leaving page at the animation's value over a navigator of the size.
    virtual void paint(QPainter& painter, const QPixmap& page, const QSizeF& size, double value,
                       bool forward) = 0;
};

}  // namespace quorvalen
