/*
 * Empties a layout from the front until takeAt gives null.
 */
#include "widgets/layout_clearing.h"

#include <QLayout>
#include <QWidget>

namespace quorvalen {

void deleteLayoutItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Deferred, so a widget whose signal handler led here outlives that handler.
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace quorvalen
