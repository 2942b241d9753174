#pragma once

#include <QAccessible>
#include <QWidget>

namespace quorvalen::testing {

// What assistive technology says for the widget, and whether it reports it disabled.
inline QString spokenName(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

inline bool spokenDisabled(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node && node->state().disabled;
}

}  // namespace quorvalen::testing
