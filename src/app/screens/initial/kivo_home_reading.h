#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoEngineHost;
class KivoOutputReading;

// What home shows of the DJ desk: whether a deck plays, whether the set records, and the time of
// the deck that matters (none when no deck plays).
struct KivoHomeReading {
    bool playing = false;
    bool recording = false;
    std::optional<std::chrono::microseconds> time;
    bool operator==(const KivoHomeReading& other) const = default;
};

// A deck's play position as heard on the output, in frames; none when unknown.
using HeardPositionLookup = std::function<std::optional<double>(DeckId)>;

// The deck that matters is the first playing deck on air, else the first playing one. Its frames are
// those still to go before it is heard when the heard position is at or below 0, else its lead-in.
KivoHomeReading kivoHomeReadingOf(const KivoSnapshot& snapshot, const HeardPositionLookup& heard = {});

// The frames before a deck's sound starts: the larger of 0 and minus its whole position.
std::int64_t kivoLeadInFrames(const DeckSnapshot& deck);

// The desk's output reading of a host; none while the host holds no part offering one.
using KivoOutputsLookup = std::function<const KivoOutputReading*(const KivoEngineHost&)>;
const KivoOutputReading* kivoOutputsOf(const KivoEngineHost& host);

}  // namespace quorvalen
