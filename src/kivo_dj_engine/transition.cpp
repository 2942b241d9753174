/*
 * Takes one transition from armed through running to finished or aborted, a block at a time.
 * advance() checks the decks, latches the starting levels once the outgoing track is near its end,
 * then writes crossfader and volume straight into the caller's variables. The id given to arm()
 * ties later abort and cancel commands to that arming, so one meant for another id changes
 * nothing.
 */
#include "transition.h"

#include <algorithm>

#include "audio_buffer.h"

namespace kivo_engine {

void Transition::arm(std::int64_t id, int incoming) {
    reading_ = Reading{id, Phase::armed, Abort::none, 0};
    incoming_ = incoming == 0 ? 0 : 1;
    fadeFrames_ = elapsed_ = 0;
}

void Transition::abort(std::int64_t id, Abort reason) {
    if (id == reading_.id && active()) stop(reason);
}

void Transition::cancel(std::int64_t id) {
    if (id == reading_.id && active()) reading_.phase = Phase::idle;
}

void Transition::stop(Abort reason) {
    reading_.phase = Phase::aborted;
    reading_.abort = reason;
}

void Transition::advance(DeckPlayer (&decks)[2], double (&volume)[2], double& crossfader, bool panic, int count) {
    if (!active()) return;
    const int in = incoming_, out = 1 - incoming_;
    if (panic) return stop(Abort::panic);
    DeckPlayer& outgoing = decks[out];
    DeckPlayer& incoming = decks[in];
    const double target = in == 1 ? 1.0 : 0.0;
    if (reading_.phase == Phase::armed) {
        if (!outgoing.playing() || !outgoing.track()) return stop(Abort::outgoingStopped);
        if (!incoming.track()) return stop(Abort::incomingStopped);
        const std::int64_t remaining = outgoing.track()->frames - outgoing.position();
        if (remaining > std::int64_t(kFadeSeconds * kSampleRate)) return;
        reading_.phase = Phase::running;
        // The fade takes what is left, so arming 3 seconds before the end gives a 3-second fade.
        // The minimum of 1 keeps a track already at its end from taking the finish branch in this
        // same block.
        fadeFrames_ = std::max<std::int64_t>(remaining, 1);
        elapsed_ = 0;
        crossfaderFrom_ = crossfader;
        volumeFrom_ = volume[in];
        if (!incoming.playing()) incoming.play();
    }
    // Tested before the playing checks below, so an outgoing deck that has stopped by now counts
    // as a finish, not as outgoingStopped.
    if (elapsed_ >= fadeFrames_) {
        // The end: the incoming deck alone on air at full level, the outgoing one stopped.
        crossfader = target;
        volume[in] = 1;
        outgoing.pause();
        reading_.phase = Phase::finished;
        reading_.progress = 1;
        return;
    }
    if (!outgoing.playing()) return stop(Abort::outgoingStopped);
    if (!incoming.playing()) return stop(Abort::incomingStopped);
    const double progress = double(elapsed_) / double(fadeFrames_);
    // Interpolates from the latched value, so the first block causes no jump: from 0.5 towards 1,
    // a quarter of the way gives 0.625.
    crossfader = crossfaderFrom_ + (target - crossfaderFrom_) * progress;
    volume[in] = volumeFrom_ + (1 - volumeFrom_) * progress;
    reading_.progress = progress;
    elapsed_ += count;
}

}  // namespace kivo_engine
