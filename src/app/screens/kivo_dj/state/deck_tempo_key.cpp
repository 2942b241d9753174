/*
 * Chooses tempo and key separately, so a deck may show the engine's tempo beside its track's key.
 */
#include "screens/kivo_dj/state/deck_tempo_key.h"

#include <cmath>

namespace quorvalen {

DeckTempoKey deckTempoKeyOf(const std::optional<DeckFeaturesReading>& features, const std::optional<MusicTrack>& track) {
    DeckTempoKey shown;
    // Only a finite tempo above 0 counts: 0 from the engine and 124 on the track shows 124.
    if (features && std::isfinite(features->bpm) && features->bpm > 0)
        shown.bpm = features->bpm;
    else if (track && std::isfinite(track->bpm) && track->bpm > 0)
        shown.bpm = track->bpm;
    if (track && !track->key.isEmpty())
        shown.key = track->key;
    else if (features && !features->key.isEmpty())
        shown.key = features->key;
    return shown;
}

}  // namespace quorvalen
