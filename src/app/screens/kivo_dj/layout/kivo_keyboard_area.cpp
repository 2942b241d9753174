/*
 * Reports the platform input method's keyboard rectangle and forwards its geometry and visibility
 * signals as one change signal; without an input method it stays silent and the rectangle is
 * empty.
 */
#include "screens/kivo_dj/layout/kivo_keyboard_area.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace quorvalen {

KivoKeyboardArea::KivoKeyboardArea(QObject* parent) : QObject(parent) {
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
        connect(input, &QInputMethod::keyboardRectangleChanged, this, &KivoKeyboardArea::changed);
        connect(input, &QInputMethod::visibleChanged, this, &KivoKeyboardArea::changed);
    }
}

QRectF KivoKeyboardArea::rectangle() const {
    const QInputMethod* input = QGuiApplication::inputMethod();
    if (!input || !input->isVisible()) return {};
    return input->keyboardRectangle();
}

}  // namespace quorvalen
