/*
 * Turns drags and touches into seeks on one deck. Each gesture checks the deck's state in a
 * snapshot read from the engine at that moment, not in the listenable one, then passes through
 * seekToFrame(), which keeps the target within the track. A relative drag needs dragStart() first,
 * since dragBy() does nothing without an origin.
 */
#include "screens/kivo_dj/deck/deck_seek_controller.h"

#include <algorithm>
#include <cmath>

#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

DeckSeekController::DeckSeekController(DeckId deck, KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots,
                                       ScratchController& scratch, std::function<bool()> scratchArmed)
    : deck_(deck), engine_(engine), snapshots_(snapshots), scratch_(scratch), scratchArmed_(std::move(scratchArmed)) {}

DeckSnapshot DeckSeekController::freshDeck() const { return engine_.readSnapshot().deck(deck_); }

void DeckSeekController::dragStart() {
    const DeckSnapshot d = freshDeck();
    if (scratchArmed() || d.state != DeckState::stopped)
        dragOrigin_.reset();
    else
        dragOrigin_ = d.positionFrames;
}

// The seconds are the whole distance since dragStart(), not the last step, because the origin
// stays fixed. A deck that leaves the stopped state ends the drag for good, even if it stops
// again.
void DeckSeekController::dragBy(double seconds) {
    if (!dragOrigin_ || !std::isfinite(seconds)) return;
    if (freshDeck().state != DeckState::stopped) {
        dragOrigin_.reset();
        return;
    }
    seekToFrame(*dragOrigin_ + std::int64_t(std::round(seconds * kKivoSampleRate)));
}

void DeckSeekController::touchOverview(double fraction) {
    if (scratchArmed()) return;
    if (freshDeck().state == DeckState::stopped) seekToFraction(fraction);
}

void DeckSeekController::holdOverview(double fraction) {
    if (scratchArmed()) return;
    const DeckState state = freshDeck().state;
    if (state == DeckState::stopped || state == DeckState::playing) seekToFraction(fraction);
}

double DeckSeekController::durationSeconds() const {
    const std::int64_t length = freshDeck().lengthFrames;
    return length > 0 ? double(length) / kKivoSampleRate : 0.0;
}

// A fraction of 1.2 on a track of 1000 frames is limited to 1 and seeks to frame 1000. Non-finite
// values must go first, as they have no integer conversion.
void DeckSeekController::seekToFraction(double fraction) {
    if (!std::isfinite(fraction)) return;
    const std::int64_t length = freshDeck().lengthFrames;
    seekToFrame(std::int64_t(std::round(std::clamp(fraction, 0.0, 1.0) * double(length))));
}

void DeckSeekController::seekToFrame(std::int64_t frame) {
    const std::int64_t length = freshDeck().lengthFrames;
    // Without this return, a negative length would give the clamp below an upper bound under its
    // lower one.
    if (length <= 0) return;
    engine_.seek(deck_, std::clamp<std::int64_t>(frame, 0, length));
}

}  // namespace quorvalen
