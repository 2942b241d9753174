#pragma once

#include <QString>

namespace quorvalen {

enum class DeckId { a, b };

inline constexpr DeckId kBothDecks[] = {DeckId::a, DeckId::b};

inline int deckIndex(DeckId deck) { return deck == DeckId::a ? 0 : 1; }
inline DeckId otherDeck(DeckId deck) { return deck == DeckId::a ? DeckId::b : DeckId::a; }
// "a" or "b"; the letter on screen is its upper case.
inline QString deckName(DeckId deck) { return deck == DeckId::a ? QStringLiteral("a") : QStringLiteral("b"); }

}  // namespace quorvalen
