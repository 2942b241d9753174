/*
 * Derives a new output state from an old one and a set of optional replacements, leaving the old
 * one as it was.
 */
#include "screens/kivo_dj/models/kivo_output_state.h"

namespace quorvalen {

KivoOutputState KivoOutputState::withMap(const KivoOutputMapChange& change) const {
    KivoOutputState next = *this;
    // Each test asks whether a value is present, not whether it is true, so a replacement of false
    // still overwrites.
    if (change.mode) next.mode = *change.mode;
    if (change.splitSide) next.splitSide = *change.splitSide;
    if (change.masterPair) next.masterPair = *change.masterPair;
    if (change.cuePair) next.cuePair = *change.cuePair;
    if (change.splitEnabled) next.splitEnabled = *change.splitEnabled;
    if (change.allowsCue) next.allowsCue = *change.allowsCue;
    if (change.splitDisabledAlert) next.splitDisabledAlert = *change.splitDisabledAlert;
    if (change.cueOnA) next.cueOnA = *change.cueOnA;
    if (change.cueOnB) next.cueOnB = *change.cueOnB;
    // A change can only empty this time; it has no field to set one.
    if (change.clearRouteChange) next.routeChangedAt.reset();
    return next;
}

bool KivoOutputState::cueOn(DeckId deck) const { return deck == DeckId::a ? cueOnA : cueOnB; }

}  // namespace quorvalen
