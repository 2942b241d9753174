/*
 * Finds out whether a widget belongs to a text field by checking it and then each of its parents,
 * so the inner editor of a spin box counts too; null gives false.
 */
#include "widgets/text_input.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace quorvalen {

bool isTextInput(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        // A combo box that merely offers a list takes no text, so the walk goes on to its parents.
        if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) return true;
    }
    return false;
}

}  // namespace quorvalen
