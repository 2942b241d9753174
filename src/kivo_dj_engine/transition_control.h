#pragma once

#include <cstdint>

#include "kivo_dj_engine_abi.h"
#include "transition.h"

namespace kivo_engine {

// The automatic transition on the control side: the arming's checks, the state the snapshot shows (an
// arming or abort shows at once, before the audio side takes it), the abort counter and the mixer
// automation's state; what the audio side did since is taken over from its reading.
class TransitionControl {
public:
    // The arm status answers, in the desk's order.
    enum Status : std::int32_t { armed, refusedBusy, refusedByGate, refusedCancelled, refusedNoTrack, refusedNotPlaying,
                                 refusedOnAir };

    struct ArmFacts {
        bool incomingHasTrack = false;
        bool outgoingPlaying = false;
        bool incomingOnAir = false;
    };

    Status arm(int incoming, const ArmFacts& facts);
    // True when an armed or running transition stopped; the caller tells the audio side (id()).
    bool abort(Transition::Abort reason, bool userMove = false);
    bool cancel();
    // Takes over what the audio side did with the current arming.
    void follow(const Transition::Reading& reading);
    void fill(KdjSnapshot& out) const;

    std::int64_t id() const { return id_; }
    bool active() const { return phase_ == Transition::Phase::armed || phase_ == Transition::Phase::running; }

private:
    enum Automation : std::int32_t { automationIdle, automationArmed, automationCancelled, automationRunning };

    std::int64_t id_ = 0;
    Transition::Phase phase_ = Transition::Phase::idle;
    Transition::Abort abort_ = Transition::Abort::none;
    std::int32_t generation_ = 0;
    double progress_ = 0;
    int incoming_ = -1;
    Automation automation_ = automationIdle;
};

}  // namespace kivo_engine
