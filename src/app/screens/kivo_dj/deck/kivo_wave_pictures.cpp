/*
 * Stores recorded waves by deck; find gives null until keep has stored one, and a later keep
 * replaces it.
 */
#include "screens/kivo_dj/deck/kivo_wave_pictures.h"

namespace quorvalen {

const RecordedWave* KivoWavePictures::find(DeckId deck) const {
    const auto found = waves_.find(deck);
    return found == waves_.end() ? nullptr : &found->second;
}

void KivoWavePictures::keep(DeckId deck, RecordedWave recorded) { waves_.insert_or_assign(deck, std::move(recorded)); }

}  // namespace quorvalen
