/*
 * Keeps child widgets in an array whose index order is the stacking order: setting a slot raises
 * them all in turn, so the last ends on top.
 */
#include "widgets/layer_stack.h"

namespace quorvalen {

LayerStack::LayerStack(QWidget* parent) : QWidget(parent) { setObjectName("app_layer_stack"); }

void LayerStack::setLayer(AppLayer layer, QWidget* widget) {
    QPointer<QWidget>& slot = layers_[index(layer)];
    if (slot == widget) return;
    delete slot.data();
    slot = widget;
    if (widget) {
        // A widget never shown counts as hidden too; the explicit flag singles out a deliberate
        // hide, which is kept.
        const bool explicitlyHidden =
            widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
        widget->setParent(this);
        widget->setGeometry(rect());
        if (!explicitlyHidden) widget->show();
    }
    restack();
}

void LayerStack::resizeEvent(QResizeEvent*) {
    for (const QPointer<QWidget>& widget : layers_)
        if (widget) widget->setGeometry(rect());
}

void LayerStack::restack() {
    for (const QPointer<QWidget>& widget : layers_)
        if (widget) widget->raise();
}

}  // namespace quorvalen
