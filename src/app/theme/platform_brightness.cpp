/*
 * Judges the desktop's brightness from the application palette and emits changed() only when the
 * verdict flips. The filter is installed on the application object, so that object must exist
 * before this one for changes to be noticed.
 */
#include "theme/platform_brightness.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quorvalen {

DesktopBrightness::DesktopBrightness() : dark_(paletteIsDark()) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

bool DesktopBrightness::paletteIsDark() {
    const QPalette palette = QGuiApplication::palette();
    // Dark means that the background is less light than the text on it.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool DesktopBrightness::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        if (dark != dark_) {
            dark_ = dark;
            emit changed();
        }
    }
    // The event is only observed; false lets the application handle it as usual.
    return false;
}

}  // namespace quorvalen
