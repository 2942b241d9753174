#pragma once

#include <QColor>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/system_view/system_view_colors.h"

namespace quorvalen {

// The desk's colours; the desk does not follow the application's light or dark theme.
struct KivoPalette {
    static QColor deckA() { return QColor::fromRgba(0xFFF21CC0); }
    static QColor deckB() { return QColor::fromRgba(0xFF1E96F5); }
    static QColor deck(DeckId deck) { return deck == DeckId::a ? deckA() : deckB(); }
    // The kept part of a jingle take: the way colour of "driver".
    static QColor jingleRecordedWave() { return viaColorOf(QStringLiteral("driver")); }
};

}  // namespace quorvalen
