/*
 * Holds the desk's play and jingle callbacks around one child, and lets descendants find them by
 * walking up their parents.
 */
#include "screens/kivo_dj/state/kivo_dj_actions.h"

#include <QVBoxLayout>
#include <stdexcept>

namespace quorvalen {

KivoDjActions::KivoDjActions(TogglePlay togglePlay, TriggerJingle triggerJingle, QWidget* child, QWidget* parent)
    : QWidget(parent), togglePlay_(std::move(togglePlay)), triggerJingle_(std::move(triggerJingle)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

KivoDjActions& KivoDjActions::of(const QWidget* widget) {
    // The walk starts at the widget itself, so a scope finds itself; null goes straight to the
    // throw.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* scope = qobject_cast<const KivoDjActions*>(w)) return const_cast<KivoDjActions&>(*scope);
    throw std::logic_error("KivoDjActions::of: no KivoDjActions above this widget");
}

}  // namespace quorvalen
