/*
 * Runs applyLook when the widget is reparented, gets a new palette or is shown, and skips it while
 * no theme can be found.
 */
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

#include <QEvent>

#include "theme/app_theme.h"

namespace quorvalen {

void ThemedSection::refreshLook() {
    if (findThemeData(this)) applyLook();
}

void ThemedSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) refreshLook();
    QWidget::changeEvent(event);
}

void ThemedSection::showEvent(QShowEvent* event) {
    refreshLook();
    QWidget::showEvent(event);
}

}  // namespace quorvalen
