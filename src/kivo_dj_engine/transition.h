#pragma once

#include <cstdint>

#include "deck_player.h"

namespace kivo_engine {

// The automatic transition on the audio side. Armed with an incoming deck, it waits until the other
// (outgoing) deck is within kFadeSeconds of its track's end, starts the incoming deck and moves the
// crossfader to the incoming side and the incoming volume to full over what is left of the outgoing
// track; at the end the outgoing deck stops. It aborts by itself on the panic and when either deck stops
// on the way; the control side aborts it for a touch of the user and a change of output.
class Transition {
public:
    static constexpr double kFadeSeconds = 8;

    // Phases in the order of the snapshot's transition state.
    enum class Phase : std::int32_t { armed, running, aborted, idle, finished };
    // Why a transition stopped, in the snapshot's order.
    enum class Abort : std::int32_t { none, userTouch, panic, outputChanged, outgoingStopped, incomingStopped };

    // What the audio side publishes; id names the arming it belongs to.
    struct Reading {
        std::int64_t id = 0;
        Phase phase = Phase::idle;
        Abort abort = Abort::none;
        double progress = 0;
    };

    // Commands from the control side (applied on the audio thread).
    void arm(std::int64_t id, int incoming);
    void abort(std::int64_t id, Abort reason);
    void cancel(std::int64_t id);

    // Once per block before the decks render: moves the crossfader and the incoming volume while running.
    void advance(DeckPlayer (&decks)[2], double (&volume)[2], double& crossfader, bool panic, int count);

    bool active() const { return reading_.phase == Phase::armed || reading_.phase == Phase::running; }
    const Reading& reading() const { return reading_; }

private:
    void stop(Abort reason);

    Reading reading_;
    int incoming_ = 1;
    std::int64_t fadeFrames_ = 0;
    std::int64_t elapsed_ = 0;
    double crossfaderFrom_ = 0.5;
    double volumeFrom_ = 1;
};

}  // namespace kivo_engine
