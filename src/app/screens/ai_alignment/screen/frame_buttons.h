#pragma once

#include <QColor>

class QPushButton;

namespace quorvalen {

// The frame views' buttons: filled in a colour, or outlined.
void styleFilledButton(QPushButton* button, const QColor& fill, const QColor& text);
void styleOutlinedButton(QPushButton* button, const QColor& text, const QColor& border);

}  // namespace quorvalen
