#include "screens/ai_alignment/screen/frame_buttons.h"

#include <QPushButton>

namespace quorvalen {

void styleFilledButton(QPushButton* button, const QColor& fill, const QColor& text) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; "
                                         "padding: 0 18px; font-weight: 700; }")
                              .arg(fill.name(), text.name()));
}

void styleOutlinedButton(QPushButton* button, const QColor& text, const QColor& border) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                         "border-radius: 10px; padding: 0 18px; font-weight: 600; }")
                              .arg(text.name(), border.name()));
}

}  // namespace quorvalen
