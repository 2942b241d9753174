#pragma once

#include <QString>
#include <optional>

#include "screens/kivo_dj/library/music_track.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

// A deck's tempo and key as the desk shows them: the tempo the engine plays while it reports one,
// else the analysed tempo of the deck's track; the analysed key, else the engine's. None where
// neither knows.
struct DeckTempoKey {
    std::optional<double> bpm;
    std::optional<QString> key;
    friend bool operator==(const DeckTempoKey&, const DeckTempoKey&) = default;
};

DeckTempoKey deckTempoKeyOf(const std::optional<DeckFeaturesReading>& features, const std::optional<MusicTrack>& track);

}  // namespace quorvalen
