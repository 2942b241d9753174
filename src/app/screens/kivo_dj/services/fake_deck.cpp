/*
 * Models a deck's play, halt and scratch states without letting time pass. Methods set the wanted
 * state and a ramp, then settle completes ramps and the end-of-track stop until nothing is left to
 * do. A finished downward ramp is where a pending seek and a halt take effect.
 */
#include "screens/kivo_dj/services/fake_deck.h"

namespace quorvalen {

void FakeDeck::play() {
    switch (state) {
        case DeckState::stopped:
            state = DeckState::playing;
            startRamp(Ramp::up);
            break;
        case DeckState::playing:
            latch = false;
            if (halt == Halt::none) return;
            halt = Halt::none;
            // With a seek pending the downward ramp must go on, since its end makes the jump and
            // then ramps up.
            if (!pendingSeek) startRamp(Ramp::up);
            break;
        case DeckState::empty:
        case DeckState::loading: break;
    }
    settle();
}

void FakeDeck::haltPlaying() {
    if (state != DeckState::playing) return;
    // Dropped so that the halt keeps the present position.
    pendingSeek.reset();
    halt = Halt::atPosition;
    startRamp(Ramp::down);
    settle();
}

void FakeDeck::scratchBegin() {
    if (state != DeckState::empty && state != DeckState::loading) scratching = true;
}

void FakeDeck::scratchEnd() {
    scratching = false;
    settle();
}

void FakeDeck::settle() {
    for (;;) {
        if (ramp != Ramp::none) {
            finishRamp();
        } else if (state == DeckState::playing && !scratching && position >= double(lengthFrames)) {
            stopAtEnd();
        } else {
            return;
        }
    }
}

void FakeDeck::startRamp(Ramp kind) {
    ramp = kind;
    rampProgress = 0;
}

void FakeDeck::finishRamp() {
    const Ramp finished = ramp;
    ramp = Ramp::none;
    if (finished == Ramp::up) return;
    // Silence reached.
    if (pendingSeek) {
        position = double(*pendingSeek);
        pendingSeek.reset();
    }
    switch (halt) {
        // No halt wanted, so the silence was just for the seek and sound returns.
        case Halt::none: startRamp(Ramp::up); break;
        case Halt::atPosition: stopHere(); break;
        case Halt::atCue:
            position = 0;
            stopHere();
            break;
    }
}

void FakeDeck::stopHere() {
    state = DeckState::stopped;
    ramp = Ramp::none;
    halt = Halt::none;
    pendingSeek.reset();
    latch = false;
}

void FakeDeck::stopAtEnd() {
    position = double(lengthFrames);
    endMarker.reset();
    stopHere();
}

}  // namespace quorvalen
