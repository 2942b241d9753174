/*
 * Paints a deck's letter centred in a rounded box, outlined in the deck colour and filled with its
 * tint; the width is fixed and the height is left to the layout.
 */
#include "screens/kivo_dj/deck/letter_tab.h"

#include <QPainter>

#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

LetterTab::LetterTab(DeckId deck, QWidget* parent) : QWidget(parent), deck_(deck) {
    setObjectName(QStringLiteral("kivoLetterTab") + deckName(deck));
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::NoFocus);
}

void LetterTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = KivoPalette::deck(deck_);
    p.setPen(QPen(colour, 1));
    p.setBrush(KivoPalette::deckTint(colour));
    // The half-pixel inset keeps the 1-pixel outline inside the widget, from 0.5 to 27.5 across.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const TextStyle style = KivoTextStyles::heavy15();
    p.setFont(style.font(font()));
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, deckName(deck_).toUpper());
}

}  // namespace quorvalen
