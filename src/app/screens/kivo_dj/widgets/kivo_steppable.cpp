/*
 * Gives widgets that also implement KivoSteppable a slider node for assistive technology, with
 * steps up and down and further named actions. The node passes its queries and actions on to the
 * steppable and stores no value itself. Qt creates it through a factory, which ensureAccessible()
 * installs.
 */
#include "screens/kivo_dj/widgets/kivo_steppable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quorvalen {

namespace {

class SteppableAccessible : public QAccessibleWidget {
public:
    SteppableAccessible(QWidget* widget, KivoSteppable* steppable)
        : QAccessibleWidget(widget, QAccessible::Slider), steppable_(steppable) {}
    QStringList actionNames() const override {
        QStringList names;
        if (steppable_->assistiveOffers(+1)) names.append(QAccessibleActionInterface::increaseAction());
        if (steppable_->assistiveOffers(-1)) names.append(QAccessibleActionInterface::decreaseAction());
        return names + steppable_->assistiveActions();
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::increaseAction()) {
            // Asked again here, since the offer may have ended after the action names were read.
            if (steppable_->assistiveOffers(+1)) steppable_->assistiveStep(+1);
        } else if (name == QAccessibleActionInterface::decreaseAction()) {
            if (steppable_->assistiveOffers(-1)) steppable_->assistiveStep(-1);
        }
        else steppable_->doAssistiveAction(name);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const QString value = steppable_->assistiveValue();
            if (!value.isEmpty()) return value;
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    // Not owned: it is the node's own widget seen through its other base class.
    KivoSteppable* steppable_;
};

// The class name is ignored and the cast decides, so a new steppable widget needs no entry here.
// Null leaves the object to other factories.
QAccessibleInterface* steppableAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* steppable = dynamic_cast<KivoSteppable*>(widget)) return new SteppableAccessible(widget, steppable);
    return nullptr;
}

}  // namespace

// Repeated calls install the factory once. It has to run before Qt first asks for a widget's node,
// or this factory is not consulted.
void KivoSteppable::ensureAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(steppableAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace quorvalen
