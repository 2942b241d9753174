#pragma once

#include "core/time/scheduler.h"

class QScrollArea;
class QWidget;

namespace quorvalen {

enum class ScrollPolicy {
    // The top of the target at the top of the viewport.
    alignStart,
    // Only when the target's bottom is below the viewport: its bottom at the viewport's bottom.
    keepVisibleAtEnd,
    // Only when the target's top is above the viewport: its top at the viewport's top.
    keepVisibleAtStart,
};

// The scroll area the widget lies in, none outside one.
QScrollArea* nearestScrollArea(const QWidget* widget);
// Scrolls the nearest scroll area to show the target with an ease-out glide of the given length (at
// once when it is zero). A target outside a scroll area changes nothing.
void scrollIntoView(QWidget* target, Scheduler& scheduler, Millis duration, ScrollPolicy policy);

}  // namespace quorvalen
