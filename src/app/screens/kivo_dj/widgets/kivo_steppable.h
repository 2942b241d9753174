#pragma once

#include <QStringList>

namespace quorvalen {

// A desk control that assistive technology moves up and down: one slider node with the increase and
// decrease actions and nothing inside. A widget deriving from it calls ensureAccessible() once.
class KivoSteppable {
public:
    virtual ~KivoSteppable() = default;
    // +1 for the increase action, -1 for the decrease action.
    virtual void assistiveStep(int direction) = 0;
    // Whether the node offers the action for direction now.
    virtual bool assistiveOffers(int direction) const { return direction != 0; }
    // Further named actions of the node, and what each does.
    virtual QStringList assistiveActions() const { return {}; }
    virtual void doAssistiveAction(const QString&) {}
    // The node's spoken value, when it has one.
    virtual QString assistiveValue() const { return {}; }

protected:
    static void ensureAccessible();
};

}  // namespace quorvalen
