#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QScrollArea;

namespace quorvalen {

// Looks shared by the lab's dialogs.
void styleFilledButton(QAbstractButton* button, const QColor& fill, const QColor& text);
void styleOutlinedButton(QAbstractButton* button, const QColor& color, const QColor& border);
void styleTextOnlyButton(QAbstractButton* button, const QColor& color);
void styleLabel(QLabel* label, const QColor& color, int pixelSize, int weight = 400);
void styleCheckBox(QCheckBox* box, const QColor& border, const QColor& checked);
// The scroll area and its viewport let the dialog's card show through.
void makeTransparent(QScrollArea* scroll);
// A tinted, rounded box: the fill at the alpha, border in the colour.
QString tintedBoxStyle(const QString& selector, const QColor& color, int fillAlpha, int radius);
// A rounded box outlined in the colour, with no fill of its own.
QString outlinedBoxStyle(const QString& selector, const QColor& border, int radius);
// The colour as a CSS rgba() value.
QString cssColor(const QColor& color);

}  // namespace quorvalen

namespace quorvalen {
// Plain text as rich text with the line height (1.4 = 140 %); line breaks kept.
QString withLineHeight(const QString& plain, double lineHeight);
}  // namespace quorvalen
