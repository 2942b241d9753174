#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/models/kivo_enums.h"

class QWidget;

namespace quorvalen {

class KivoStepButton;

// The step buttons of the mixer tabs: one step up, back to zero, one step down, undo.
enum class KivoStepRole { up, zero, down, undo };

// The role's button, with its icon (or the glyph given in its place) and its spoken label.
KivoStepButton* kivoStepButton(KivoStepRole role, QWidget* parent, std::function<void()> onTap,
                               std::optional<QString> glyph = std::nullopt,
                               std::optional<QString> caption = std::nullopt);

// "A" or "B".
QString kivoDeckLetter(DeckId deck);
// "a" or "b", as element keys use it.
QString kivoDeckName(DeckId deck);
// "bass", "mid" or "treble", as element keys use it.
QString kivoBandName(EqBand band);
// The band's name with its deck: "Bass of deck A".
QString kivoBandOfDeck(const QWidget* widget, EqBand band, DeckId deck);

}  // namespace quorvalen
