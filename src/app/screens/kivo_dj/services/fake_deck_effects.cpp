/*
 * Models the effects of one deck as edits to a stored reading, with no sound processing. Each
 * operation here first checks that the engine is not disposed, so a call that throws leaves the
 * reading as it was.
 */
#include "screens/kivo_dj/services/fake_deck_effects.h"

#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

void FakeDeckEffects::setEffect(EffectKind kind, bool on) {
    engine_.throwIfDisposed();
    const bool wasOn = reading_.on[std::size_t(kind)];
    reading_.on[std::size_t(kind)] = on;
    // Only a change from on to off starts a tail; switching off an effect that is already off
    // leaves the flag alone. Switching an effect back on does not clear it either, clean does.
    if (wasOn && !on && settings_.tailsAfterOff) reading_.tailsSounding = true;
}

void FakeDeckEffects::holdRepeat() {
    engine_.throwIfDisposed();
    reading_.repeatHeld = true;
}

void FakeDeckEffects::releaseRepeat() {
    engine_.throwIfDisposed();
    reading_.repeatHeld = false;
}

void FakeDeckEffects::clean() {
    engine_.throwIfDisposed();
    // The divisions are carried over the reset, because a default reading would lose the values
    // chosen so far.
    const auto divisions = reading_.divisionBeats;
    reading_ = DeckEffectsReading{};
    reading_.divisionBeats = divisions;
}

void FakeDeckEffects::setDivision(std::size_t slot, double beats) {
    engine_.throwIfDisposed();
    // The slot bound is tested before the slot is used as an index. A value that is not offered is
    // ignored without an error: with the default divisions 0.75 is stored, while 3 changes
    // nothing.
    if (slot < reading_.divisionBeats.size() && slot != std::size_t(EffectKind::reverb) &&
        settings_.divisions.contains(beats))
        reading_.divisionBeats[slot] = beats;
}

void FakeDeckEffects::followUp() { engine_.throwIfDisposed(); }

}  // namespace quorvalen
