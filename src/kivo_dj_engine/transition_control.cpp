/*
 * Keeps the control side's own transition state, so arm, abort and cancel show in the snapshot
 * before the audio side has answered. follow() merges the audio side's readings into that state
 * and fill() writes it out. Each accepted arm takes a new id, which separates its readings from
 * those of earlier armings.
 */
#include "transition_control.h"

namespace kivo_engine {

TransitionControl::Status TransitionControl::arm(int incoming, const ArmFacts& facts) {
    if (active()) return refusedBusy;
    if (!facts.incomingHasTrack) return refusedNoTrack;
    if (!facts.outgoingPlaying) return refusedNotPlaying;
    if (facts.incomingOnAir) return refusedOnAir;
    ++id_;
    phase_ = Transition::Phase::armed;
    abort_ = Transition::Abort::none;
    progress_ = 0;
    incoming_ = incoming;
    automation_ = automationArmed;
    return armed;
}

bool TransitionControl::abort(Transition::Abort reason, bool userMove) {
    if (!active()) return false;
    // A user move counts as cancelled only while still waiting armed; once the fade runs, it
    // leaves the automation idle.
    automation_ = userMove && automation_ == automationArmed ? automationCancelled : automationIdle;
    phase_ = Transition::Phase::aborted;
    abort_ = reason;
    ++generation_;
    return true;
}

bool TransitionControl::cancel() {
    if (!active()) return false;
    phase_ = Transition::Phase::idle;
    automation_ = automationIdle;
    return true;
}

void TransitionControl::follow(const Transition::Reading& reading) {
    // After a local abort or cancel, a reading with the same id may still say running; the
    // active() test keeps it from reviving the transition.
    if (reading.id != id_ || !active()) return;
    progress_ = reading.progress;
    switch (reading.phase) {
    case Transition::Phase::running:
        phase_ = Transition::Phase::running;
        automation_ = automationRunning;
        break;
    case Transition::Phase::finished:
        phase_ = Transition::Phase::finished;
        automation_ = automationIdle;
        break;
    // Goes through abort() so a stop on the audio side raises generation_ too.
    case Transition::Phase::aborted: abort(reading.abort); break;
    default: break;
    }
}

void TransitionControl::fill(KdjSnapshot& out) const {
    out.hasTransition = 1;
    out.transitionState = std::int32_t(phase_);
    out.transitionAbortReason = std::int32_t(phase_ == Transition::Phase::aborted ? abort_ : Transition::Abort::none);
    out.transitionGeneration = generation_;
    out.transitionProgress = progress_;
    // incoming_ keeps its deck after a cancel, so the idle phase must hide it.
    const bool shown = phase_ != Transition::Phase::idle && incoming_ >= 0;
    out.transitionIncoming = shown ? incoming_ : -1;
    out.transitionOutgoing = shown ? 1 - incoming_ : -1;
    out.automation = automation_;
}

}  // namespace kivo_engine
