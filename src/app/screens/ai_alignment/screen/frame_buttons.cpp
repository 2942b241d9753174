/*
 * Gives push buttons their shared look through a style sheet built from the caller's colours. Each
 * call replaces the button's whole sheet, so views can call again after a theme change.
 */
#include "screens/ai_alignment/screen/frame_buttons.h"

#include <QPushButton>

namespace quorvalen {

namespace {

// A disabled button shows its colours faded.
QString faded(QColor color, double alpha) {
    // Replaces the alpha of the local copy. Black at 0.35 becomes "#59000000"; the default name()
    // would drop the alpha.
    color.setAlphaF(alpha);
    return color.name(QColor::HexArgb);
}

}  // namespace

void styleFilledButton(QPushButton* button, const QColor& fill, const QColor& text) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                         "padding: 0 18px; font-weight: 700; } "
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(fill.name(), text.name(), faded(fill, 0.35), faded(text, 0.6)));
}

void styleOutlinedButton(QPushButton* button, const QColor& text, const QColor& border) {
    button->setCursor(Qt::PointingHandCursor);
    // The disabled rule changes only the text, so the border keeps its full colour.
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                         "border-radius: 10px; padding: 0 18px; font-weight: 600; } "
                                         "QPushButton:disabled { color: %3; }")
                              .arg(text.name(), border.name(), faded(text, 0.4)));
}

}  // namespace quorvalen
