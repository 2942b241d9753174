/*
 * Reduces a desk snapshot to the small value home shows, and fetches a host's output reading. The
 * playing decks are collected first, one of them is chosen, and its frame count then becomes a
 * time.
 */
#include "screens/initial/kivo_home_reading.h"

#include <cmath>
#include <vector>

#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"

namespace quorvalen {

// A position of -4800 gives 4800 frames; 0 or more gives 0.
std::int64_t kivoLeadInFrames(const DeckSnapshot& deck) { return std::max<std::int64_t>(0, -deck.positionFrames); }

KivoHomeReading kivoHomeReadingOf(const KivoSnapshot& snapshot, const HeardPositionLookup& heard) {
    KivoHomeReading reading;
    reading.recording = snapshot.setRecording.state != SetRecordingState::idle;
    std::vector<DeckId> playing;
    for (DeckId deck : {DeckId::a, DeckId::b})
        if (snapshot.deck(deck).state == DeckState::playing) playing.push_back(deck);
    // The recording flag is already set, so a set that records with no deck playing still shows.
    if (playing.empty()) return reading;

    DeckId chosen = playing.front();
    for (DeckId deck : playing)
        if (snapshot.deck(deck).onAir) {
            chosen = deck;
            break;
        }
    double frames = double(kivoLeadInFrames(snapshot.deck(chosen)));
    // A heard position of -960.5 gives 960.5 frames. A positive or unknown one keeps the lead-in
    // from the snapshot.
    if (heard)
        if (const std::optional<double> position = heard(chosen); position && *position <= 0) frames = -*position;
    reading.playing = true;
    // Halves away from zero, to the microsecond.
    reading.time = std::chrono::microseconds(std::llround(frames * 1'000'000.0 / kKivoSampleRate));
    return reading;
}

// Null when the host lacks the part, or when the part itself has no reading.
const KivoOutputReading* kivoOutputsOf(const KivoEngineHost& host) {
    const auto* presentation = host.maybePart<KivoOutputPresentationPart>();
    return presentation ? presentation->reading() : nullptr;
}

}  // namespace quorvalen
