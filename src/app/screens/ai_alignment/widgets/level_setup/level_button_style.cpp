/*
 * Gives buttons their look by building a Qt style sheet from theme colours and setting it together
 * with a hand cursor. Three variants, filled, text-only and outlined, share this pattern, each
 * with its own disabled colours. The colours are written into the string at the call, so a later
 * theme change needs another call.
 */
#include "screens/ai_alignment/widgets/level_setup/level_button_style.h"

#include <QPushButton>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

void stylePrimaryLevelButton(QPushButton* button, const QuorvalenTheme& colors, int radius) {
    button->setCursor(Qt::PointingHandCursor);
    // The four-string arg() fills %1 to %4 in one pass, and the second arg() then puts the radius
    // into %5, the lowest number left.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %5px; "
                                         "padding: 0 12px; font-weight: 700; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(colors.buttonFill.name(), colors.onButtonFill.name(), colors.trackInactive.name(),
                                   colors.dim.name())
                              .arg(radius));
}

void styleTextLevelButton(QPushButton* button, const QuorvalenTheme& colors) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                         "padding: 6px 12px; font-weight: 600; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(colors.textSecondary.name(), colors.dim.name()));
}

void styleOutlinedLevelButton(QPushButton* button, const QuorvalenTheme& colors, int radius) {
    button->setCursor(Qt::PointingHandCursor);
    // %3 stands twice, so the dim colour goes to both the disabled text and its border; the radius
    // takes %4 afterwards.
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                         "border-radius: %4px; padding: 0 14px; font-weight: 600; }"
                                         "QPushButton:disabled { color: %3; border-color: %3; }")
                              .arg(colors.textPrimary.name(), colors.borderStrong.name(), colors.dim.name())
                              .arg(radius));
}

}  // namespace quorvalen
