#pragma once

#include <QColor>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/system_view/system_view_colors.h"

namespace quorvalen {

// The desk's named colours; the desk does not follow the application's light or dark theme.
struct KivoPalette {
    static QColor deckA() { return QColor::fromRgba(0xFFF21CC0); }
    static QColor deckB() { return QColor::fromRgba(0xFF1E96F5); }
    static QColor deck(DeckId deck) { return deck == DeckId::a ? deckA() : deckB(); }
    static QColor waveLow() { return QColor::fromRgba(0xFFE0AC12); }
    static QColor waveMid() { return QColor::fromRgba(0xFF8A55F7); }
    static QColor waveHigh() { return QColor::fromRgba(0xFF1E96F5); }
    // The kept part of a jingle take: the way colour of "driver".
    static QColor jingleRecordedWave() { return viaColorOf(QStringLiteral("driver")); }
    // The limiter's light, the alerts and their chip.
    static QColor amber() { return QColor::fromRgba(0xFFFFB800); }
    static QColor lockVeil() { return QColor(0x0A, 0x0A, 0x0C, 89); }
    static QColor lockHatch() { return QColor(255, 255, 255, 16); }
    static QColor lockThumbGlow() { return QColor(255, 255, 255, 136); }
    // The colour with its alpha replaced by 0x40: the fill of a box carrying a deck's letter.
    static QColor deckTint(QColor color) {
        color.setAlpha(0x40);
        return color;
    }
};

}  // namespace quorvalen
