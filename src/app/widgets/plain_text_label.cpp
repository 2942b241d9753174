/*
 * Creates centred labels and restyles existing ones through their own font and palette.
 */
#include "widgets/plain_text_label.h"

#include <QLabel>

#include "theme/text_style.h"

namespace quorvalen {

QLabel* centredPlainLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

void applyTextStyle(QLabel* label, const TextStyle& style) {
    label->setFont(style.font(label->font()));
    // Only the text colour is replaced in a copy of the palette, so the label's other colours
    // stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
}

}  // namespace quorvalen
