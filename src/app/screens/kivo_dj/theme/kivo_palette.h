#pragma once

#include <QColor>

#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

// The desk's colours; the desk does not follow the application's light or dark theme.
struct KivoPalette {
    static QColor deckA() { return QColor::fromRgba(0xFFF21CC0); }
    static QColor deckB() { return QColor::fromRgba(0xFF1E96F5); }
    static QColor deck(DeckId deck) { return deck == DeckId::a ? deckA() : deckB(); }
    // The kept part of a jingle take.
    static QColor jingleRecordedWave() { return QColor::fromRgba(0xFF12B58A); }
};

}  // namespace quorvalen
