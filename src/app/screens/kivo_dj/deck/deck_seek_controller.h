#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoEngine;
class ScratchController;

// Moves one deck through its track: a lane drag on a stopped deck seeks relative to where the drag
// started, a touch on the overview jumps (a playing deck only on a long press). Nothing moves while
// the deck's scratch is armed, nor on a deck without a track.
class DeckSeekController {
public:
    // All must outlive the controller.
    DeckSeekController(DeckId deck, KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots,
                       ScratchController& scratch, std::function<bool()> scratchArmed);

    DeckId deck() const { return deck_; }
    ScratchController& scratch() const { return scratch_; }
    ListenableValue<KivoSnapshot>& snapshots() const { return snapshots_; }
    std::optional<std::int64_t> dragOrigin() const { return dragOrigin_; }

    void dragStart();
    void dragBy(double seconds);
    void dragEnd() { dragOrigin_.reset(); }
    void touchOverview(double fraction);
    void holdOverview(double fraction);

    // The track's length in seconds from a fresh snapshot; 0 without a track.
    double durationSeconds() const;
    bool scratchArmed() const { return scratchArmed_ && scratchArmed_(); }

private:
    DeckSnapshot freshDeck() const;
    void seekToFraction(double fraction);
    void seekToFrame(std::int64_t frame);

    DeckId deck_;
    KivoEngine& engine_;
    ListenableValue<KivoSnapshot>& snapshots_;
    ScratchController& scratch_;
    std::function<bool()> scratchArmed_;
    std::optional<std::int64_t> dragOrigin_;
};

}  // namespace quorvalen
