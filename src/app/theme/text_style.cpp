/*
 * Lays the settings a style has over a base font and puts the result, with the style's colour, on
 * a widget.
 */
#include "theme/text_style.h"

#include <QPalette>
#include <QWidget>

namespace quorvalen {

QFont TextStyle::font(const QFont& base) const {
    QFont f = base;
    if (!family.isEmpty()) f.setFamilies({family});
    // Qt refuses pixel sizes of zero or less, so the rounded size is held at 1 or more.
    if (size) f.setPixelSize(qMax(1, qRound(*size)));
    if (weight) f.setWeight(QFont::Weight(*weight));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

void applyTextStyle(QWidget* widget, const TextStyle& style) {
    widget->setFont(style.font(widget->font()));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, style.color);
    palette.setColor(QPalette::Text, style.color);
    widget->setPalette(palette);
}

}  // namespace quorvalen
