/*
 * Builds the mixer's step buttons with localised labels and supplies the names of decks and bands.
 * Spoken texts are picked through pickFor() for the widget passed in, while the deck and band
 * names meant for keys are fixed strings that do not change with the language.
 */
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"
#include "screens/kivo_dj/widgets/kivo_step_button.h"

namespace quorvalen {

// The label is picked once, while the button is being made, with parent as the widget that decides
// the language. Every case returns, so onTap is moved from only once.
KivoStepButton* kivoStepButton(KivoStepRole role, QWidget* parent, std::function<void()> onTap,
                               std::optional<QString> glyph, std::optional<QString> caption) {
    switch (role) {
        case KivoStepRole::up:
            return new KivoStepButton(LineIconKind::plus, glyph, pickFor(parent, "Up one step", "Subir un paso", "Subir um passo"),
                                      std::move(onTap), caption, parent);
        case KivoStepRole::zero:
            return new KivoStepButton(LineIconKind::restart, glyph,
                                      pickFor(parent, "Back to zero", "Volver a cero", "Voltar ao zero"), std::move(onTap),
                                      caption, parent);
        case KivoStepRole::down:
            return new KivoStepButton(LineIconKind::minus, glyph,
                                      pickFor(parent, "Down one step", "Bajar un paso", "Descer um passo"),
                                      std::move(onTap), caption, parent);
        case KivoStepRole::undo:
            return new KivoStepButton(LineIconKind::undo, glyph, pickFor(parent, "Undo", "Deshacer", "Desfazer"),
                                      std::move(onTap), caption, parent);
    }
    // Reached only by a value outside the enumerators; each of the four roles returns a new
    // button.
    return nullptr;
}

// Any deck other than DeckId::a is taken as B, here and in kivoDeckName().
QString kivoDeckLetter(DeckId deck) { return deck == DeckId::a ? QStringLiteral("A") : QStringLiteral("B"); }
QString kivoDeckName(DeckId deck) { return deck == DeckId::a ? QStringLiteral("a") : QStringLiteral("b"); }

QString kivoBandName(EqBand band) {
    switch (band) {
        case EqBand::bass: return QStringLiteral("bass");
        case EqBand::mid: return QStringLiteral("mid");
        case EqBand::treble: return QStringLiteral("treble");
    }
    // A value outside the three bands gives a null string.
    return {};
}

// The two-argument arg() fills both places in one pass, so a percent sequence inside the band's
// name would not be taken for a place marker.
QString kivoBandOfDeck(const QWidget* widget, EqBand band, DeckId deck) {
    return pickFor(widget, "%1 of deck %2", "%1 del deck %2", "%1 do deck %2")
        .arg(KivoCutButton::nameOf(widget, band), kivoDeckLetter(deck));
}

}  // namespace quorvalen
