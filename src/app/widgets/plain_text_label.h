#pragma once

#include <QString>

class QColor;
class QLabel;
class QWidget;

namespace quorvalen {

struct TextStyle;

// A wrapping label for outside or table text, shown as plain text and centred.
QLabel* centredPlainLabel(QWidget* parent, const char* objectName);
// Font and ink of a label from a text style.
void applyTextStyle(QLabel* label, const TextStyle& style);

}  // namespace quorvalen
