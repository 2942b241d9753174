/*
 * Keeps the current panel controller in the widget tree: above() climbs from a widget through its
 * parents to the nearest scope, and setController() signals its listeners after the new pointer is
 * stored.
 */
#include "screens/kivo_dj/layout/kivo_panel_scope.h"

namespace quorvalen {

KivoPanelScope::KivoPanelScope(KivoPanelController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {}

void KivoPanelScope::setController(KivoPanelController& controller) {
    if (controller_ == &controller) return;
    controller_ = &controller;
    emit controllerChanged();
}

KivoPanelScope* KivoPanelScope::above(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* scope = qobject_cast<KivoPanelScope*>(w)) return scope;
    return nullptr;
}

}  // namespace quorvalen
