/*
 * Takes the desk's commands, passes them to the mixer as queued messages and reports the state of
 * both in one snapshot. command() checks a value, keeps a copy and sends it; the mixer applies it
 * later, and snapshot() reads back what the mixer has published. Tracks are decoded on a separate
 * thread: loadTrack() queues a job and decodeLoop() installs the result. The mutex decks_ guards
 * the deck records and the job queue, which both threads use. Decoded buffers are handed to the
 * mixer and come back through takeRetired() to be deleted.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "track_decoder.h"

namespace kivo_engine {

namespace {

// Snapshot enum values (the desk's order).
constexpr int kDeckEmpty = 0, kDeckLoading = 1, kDeckStopped = 2, kDeckPlaying = 3;
constexpr int kOutputKindOther = 6;
static_assert(DeckPlayer::kSlowestTempo == KDJ_SLOWEST_TEMPO && DeckPlayer::kFastestTempo == KDJ_FASTEST_TEMPO);
constexpr int kTrendSteady = 0, kTrendRising = 1, kTrendFalling = 2;
constexpr int kMapApplied = 0, kMapRefusedDevice = 1, kMapRefusedSamePair = 2;
constexpr int kJingleLoaded = 0, kJingleRefusedFile = 1, kJingleRefusedFormat = 2, kJingleRefusedTooLong = 3,
              kJingleRefusedMemory = 4;
constexpr std::size_t kKeptNotes = 64;

template <std::size_t N>
void copyText(char (&to)[N], const std::string& text) {
    // Text that does not fit is cut and still ends with a zero. Going through a format of its own
    // keeps a percent sign in a name plain text.
    std::snprintf(to, N, "%s", text.c_str());
}

bool validDeck(std::int32_t deck) { return deck == 0 || deck == 1; }

std::int32_t trackStatusOf(DecodeStatus status) {
    switch (status) {
    case DecodeStatus::loaded: return KDJ_TRACK_LOADED;
    case DecodeStatus::unreadable: return KDJ_TRACK_UNREADABLE;
    case DecodeStatus::unsupported: return KDJ_TRACK_UNSUPPORTED;
    case DecodeStatus::tooLong: return KDJ_TRACK_TOO_LONG;
    case DecodeStatus::noMemory: return KDJ_TRACK_NO_MEMORY;
    case DecodeStatus::cancelled: break;
    }
    // Reached for a cancelled decode, which leaves no status of its own.
    return KDJ_TRACK_NONE;
}

}  // namespace

Engine::Engine() : output_(mixer_) {
    // The same defaults that DeckEffects starts with, so the snapshot is right before any division
    // has been sent.
    for (auto& divisions : effectDivision_) std::copy(std::begin(kDefaultDivision), std::end(kDefaultDivision), divisions);
    mixer_.setRecordFifo(&recorder_.fifo());
    send(MixerOp::master, 0, 0, master_);
    // Started last, because decodeLoop() may use the members set up above at once.
    decoder_ = std::thread([this] { decodeLoop(); });
}

Engine::~Engine() {
    {
        // The flag is set under the lock, so the worker cannot test its condition and then fall
        // asleep just past the wake-up.
        std::lock_guard<std::mutex> lock(decks_);
        stopping_ = true;
        jobs_.clear();
    }
    // Breaks off a decode in progress; without it join() could wait for a whole file.
    cancel_ = true;
    wake_.notify_all();
    // After the join the worker can queue no more tracks. Only then does the output close, and the
    // buffers the mixer has given up are freed last.
    decoder_.join();
    output_.close();
    recorder_.stop();
    freeRetired();
}

void Engine::send(MixerOp op, int deck, int index, double value, std::int64_t start, std::int64_t end,
                  const AudioBuffer* buffer) {
    MixerCommand c;
    c.op = op;
    c.deck = deck;
    c.index = index;
    c.value = value;
    c.start = start;
    c.end = end;
    c.buffer = buffer;
    // A full queue means the audio side stopped taking commands; a buffer that cannot go is freed here.
    if (!mixer_.send(c)) delete buffer;
}

void Engine::sendGrid(int deck, const DeckInfo& info) {
    // The tempo travels as the value and the first beat as the start, turned from seconds into
    // frames: 0.5 s is frame 24000 at 48 kHz.
    send(MixerOp::trackTempo, deck, 0, info.loadBpm, std::llround(info.loadFirstBeat * kSampleRate));
}

// Deletes on the calling thread what the mixer has finished with, so the audio side need not free
// memory. command(), snapshot() and render() call it, and a replaced track stays in memory until
// one of them runs.
void Engine::freeRetired() {
    while (const AudioBuffer* buffer = mixer_.takeRetired()) delete buffer;
}

void Engine::decodeLoop() {
    for (;;) {
        LoadJob job;
        {
            std::unique_lock<std::mutex> lock(decks_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            // The job is taken under the lock, which ends with this block; the decode below runs
            // without it, so the desk can go on using both decks while a long file is read.
            job = jobs_.front();
            jobs_.pop_front();
        }
        DecodeResult result = decodeAudioFile(job.path.c_str(), kMaxTrackFrames, &cancel_);
        std::lock_guard<std::mutex> lock(decks_);
        // Asked again because the engine may have begun to close during the decode; the result is
        // then dropped.
        if (stopping_) return;
        DeckInfo& info = deckInfo_[job.deck];
        info.loading = false;
        info.loadStatus = trackStatusOf(result.status);
        if (result.status != DecodeStatus::loaded) {
            // The deck keeps its track and that track's tempo.
            info.takesTempo = false;
            continue;
        }
        info.hasTrack = true;
        info.lengthFrames = result.audio->frames;
        info.cueHeld = info.playAsked = false;
        ++info.generation;
        // release() gives the buffer away, so its length had to be read before. The grid follows
        // the track under the same lock, and a tempo command cannot slip in between the two.
        send(MixerOp::installTrack, job.deck, 0, 0, -1, -1, result.audio.release());
        sendGrid(job.deck, info);
    }
}

std::int32_t Engine::loadTrack(std::int32_t deck, const char* path) {
    if (!validDeck(deck) || !path) return KDJ_LOAD_REFUSED;
    // deckPlaying() locks decks_ itself, and the mutex is not recursive, so it has to be asked
    // before the lock below.
    const bool playing = deckPlaying(deck);
    std::lock_guard<std::mutex> lock(decks_);
    DeckInfo& info = deckInfo_[deck];
    // A deck takes one load at a time, and none while it plays; a refused call leaves the record
    // as it was.
    if (info.loading || playing) return KDJ_LOAD_BUSY;
    info.loading = true;
    info.loadStatus = KDJ_TRACK_NONE;
    // A tempo or first beat sent from now on belongs to the new track, even though the old one is
    // still in the deck.
    info.takesTempo = true;
    info.loadBpm = 0;
    info.loadFirstBeat = 0;
    jobs_.push_back(LoadJob{deck, path});
    wake_.notify_one();
    return KDJ_LOAD_STARTED;
}

bool Engine::deckPlaying(int deck) {
    const MixerState& state = mixer_.latest();
    std::lock_guard<std::mutex> lock(decks_);
    // playAsked bridges the time between a queued play and the first mixer state that shows it.
    // Without it a load could be let in right after a play.
    return deckInfo_[deck].playAsked || state.decks[deck].playing;
}

void Engine::abortTransition(Transition::Abort reason, bool userMove) {
    // The index tells the mixer what becomes of the transition: 0 arms, 1 aborts, 2 cancels. Its
    // id travels in the start field, and nothing is sent unless abort() reports that it took
    // effect.
    if (transition_.abort(reason, userMove)) send(MixerOp::transition, 0, 1, double(reason), transition_.id());
}

// On air means playing with neither the deck's volume nor its side of the crossfader at zero. The
// fader values are the copies kept here, so a move counts before the mixer has applied it.
bool Engine::onAir(int deck, const MixerState& state) {
    const double cross = deck == 0 ? Mixer::crossfaderGainA(crossfader_) : Mixer::crossfaderGainB(crossfader_);
    return state.decks[deck].playing && volume_[deck] > 0 && cross > 0;
}

// A bad deck, value or kind returns KDJ_REFUSED, while a valid command with nothing to do, such as
// play on an empty deck, returns 0. Cue-up and arming return results of their own. The counter
// rises before the checks, so refused commands count too.
std::int32_t Engine::command(std::int32_t kind, std::int32_t deck, std::int32_t index, double value) {
    freeRetired();
    ++counter_;
    // A kind that uses deck as an array index belongs in this list, since most of the cases below
    // do not check it themselves.
    const bool deckCommand = kind == KDJ_PLAY || kind == KDJ_PAUSE || kind == KDJ_CUE_DOWN || kind == KDJ_CUE_UP ||
                             kind == KDJ_SCRATCH_BEGIN || kind == KDJ_SCRATCH_END || kind == KDJ_SCRATCH_RATE ||
                             kind == KDJ_JOG_MODE || kind == KDJ_VOLUME || kind == KDJ_GAIN || kind == KDJ_EQ_BAND ||
                             kind == KDJ_FILTER || kind == KDJ_EQ_KILL || kind == KDJ_CUE || kind == KDJ_EFFECT ||
                             kind == KDJ_HOLD_REPEAT || kind == KDJ_RELEASE_REPEAT || kind == KDJ_CLEAN_EFFECTS ||
                             kind == KDJ_FOLLOW_UP_EFFECTS || kind == KDJ_EFFECT_DIVISION || kind == KDJ_TRACK_TEMPO ||
                             kind == KDJ_TRACK_FIRST_BEAT || kind == KDJ_TEMPO || kind == KDJ_LOOP_LENGTH ||
                             kind == KDJ_TOGGLE_LOOP || kind == KDJ_SYNC;
    if (deckCommand && !validDeck(deck)) return KDJ_REFUSED;
    // NaN compares false with both limits, so it would slip through the range checks below.
    if (!std::isfinite(value)) return KDJ_REFUSED;
    // Done before the command itself is looked at, so even a play that is then ignored can end a
    // transition.
    if (kind == KDJ_PLAY || kind == KDJ_PAUSE || kind == KDJ_CUE_DOWN || kind == KDJ_SCRATCH_BEGIN)
        abortTransition(Transition::Abort::userTouch);
    switch (kind) {
    case KDJ_PLAY: {
        const MixerState& state = mixer_.latest();
        std::lock_guard<std::mutex> lock(decks_);
        // Without a track, or while panicPhase is not 0, the play is ignored and playAsked stays
        // as it was.
        if (!deckInfo_[deck].hasTrack || state.panicPhase != 0) return 0;
        deckInfo_[deck].playAsked = true;
        deckInfo_[deck].cueHeld = false;
        send(MixerOp::play, deck);
        return 0;
    }
    case KDJ_PAUSE: {
        std::lock_guard<std::mutex> lock(decks_);
        deckInfo_[deck].playAsked = false;
        deckInfo_[deck].cueHeld = false;
        send(MixerOp::pause, deck);
        return 0;
    }
    case KDJ_CUE_DOWN: {
        const bool playing = deckPlaying(deck);
        std::lock_guard<std::mutex> lock(decks_);
        DeckInfo& info = deckInfo_[deck];
        if (!info.hasTrack) return 0;
        // Only a press on a deck that was not playing counts as held, and its release then returns
        // 1. A press on a playing deck drops playAsked, and its release returns 0.
        info.cueHeld = !playing;
        info.playAsked = false;
        send(MixerOp::cueDown, deck);
        return 0;
    }
    case KDJ_CUE_UP: {
        std::lock_guard<std::mutex> lock(decks_);
        const bool returned = std::exchange(deckInfo_[deck].cueHeld, false);
        send(MixerOp::cueUp, deck);
        return returned ? 1 : 0;
    }
    case KDJ_SCRATCH_BEGIN: {
        std::lock_guard<std::mutex> lock(decks_);
        // A scratched deck counts as playing at once, so loadTrack() turns a new track away.
        if (deckInfo_[deck].hasTrack) deckInfo_[deck].playAsked = true;
        send(MixerOp::scratchBegin, deck);
        return 0;
    }
    case KDJ_SCRATCH_END: send(MixerOp::scratchEnd, deck); return 0;
    case KDJ_SCRATCH_RATE: send(MixerOp::scratchRate, deck, 0, std::clamp(value, -16.0, 16.0)); return 0;
    case KDJ_JOG_MODE: send(MixerOp::jogMode, deck, index == 1 ? 1 : 0); return 0;
    case KDJ_VOLUME:
        if (value < 0 || value > 1) return KDJ_REFUSED;
        volume_[deck] = value;
        // The stamp goes out with the value and comes back in the mixer's state; snapshot() takes
        // the mixer's volume only when the two match. The crossfader works the same way.
        send(MixerOp::volume, deck, 0, value, ++volumeStamp_[deck]);
        abortTransition(Transition::Abort::userTouch, true);
        return 0;
    case KDJ_CROSSFADER:
        if (value < 0 || value > 1) return KDJ_REFUSED;
        crossfader_ = value;
        send(MixerOp::crossfader, 0, 0, value, ++crossfaderStamp_);
        abortTransition(Transition::Abort::userTouch, true);
        return 0;
    case KDJ_GAIN:
        if (value < -1 || value > 1) return KDJ_REFUSED;
        gain_[deck] = value;
        send(MixerOp::gain, deck, 0, value);
        return 0;
    case KDJ_EQ_BAND:
        if (index < 0 || index > 2 || value < -1 || value > 1) return KDJ_REFUSED;
        eq_[deck][index] = value;
        send(MixerOp::eqBand, deck, index, value);
        return 0;
    case KDJ_FILTER:
        if (value < -1 || value > 1) return KDJ_REFUSED;
        filter_[deck] = value;
        send(MixerOp::filter, deck, 0, value);
        return 0;
    case KDJ_EQ_KILL:
        if (index < 0 || index > 5) return KDJ_REFUSED;
        // The index packs band and switch: 3 is band 1 on, 2 is band 1 off. KDJ_EFFECT packs its
        // effects in the same form.
        kills_[deck][index / 2] = (index & 1) != 0;
        send(MixerOp::eqKill, deck, index);
        return 0;
    case KDJ_MASTER_FADER:
        // Brought into range instead of refused, as are the cue mix and the jingle fader; volume
        // and crossfader refuse such values.
        master_ = std::clamp(value, 0.0, 1.0);
        send(MixerOp::master, 0, 0, master_);
        return 0;
    case KDJ_CUE_MIX:
        cueMix_ = std::clamp(value, 0.0, 1.0);
        send(MixerOp::cueMix, 0, 0, cueMix_);
        return 0;
    case KDJ_CUE:
        cueOn_[deck] = index == 1;
        send(MixerOp::cueSwitch, deck, index == 1 ? 1 : 0);
        return 0;
    case KDJ_JINGLE_FADER:
        jingleFader_ = std::clamp(value, 0.0, 1.0);
        send(MixerOp::jingleFader, 0, 0, jingleFader_);
        return 0;
    case KDJ_STOP_RECORDING:
        // The mixer is told to stop feeding before the recorder is stopped.
        if (recordingOn_) send(MixerOp::recording, 0, 0);
        recordingOn_ = false;
        recorder_.stop();
        return 0;
    case KDJ_ARM_TRANSITION: {
        // This kind is not in the list above and checks for itself. The deck named is the incoming
        // one, and 1 - deck the outgoing.
        if (!validDeck(deck)) return KDJ_REFUSED;
        const MixerState& state = mixer_.latest();
        TransitionControl::ArmFacts facts;
        facts.outgoingPlaying = deckPlaying(1 - deck);
        facts.incomingOnAir = onAir(deck, state);
        {
            std::lock_guard<std::mutex> lock(decks_);
            facts.incomingHasTrack = deckInfo_[deck].hasTrack && !deckInfo_[deck].loading;
        }
        const TransitionControl::Status status = transition_.arm(deck, facts);
        if (status == TransitionControl::armed) send(MixerOp::transition, deck, 0, 0, transition_.id());
        return status;
    }
    case KDJ_CANCEL_TRANSITION:
        if (transition_.cancel()) send(MixerOp::transition, 0, 2, 0, transition_.id());
        return 0;
    case KDJ_START_OUTPUT:
        outputWanted_ = true;
        // Starting an open output does nothing. A failed start still returns 0 and shows only in
        // the snapshot, as degraded with an error code; a later success clears degraded but leaves
        // the code.
        if (!output_.isOpen()) {
            device_ = describeDefaultSink();
            if (output_.open(routing_)) {
                ++outputGeneration_;
                degraded_ = false;
            } else {
                degraded_ = true;
                lastError_ = output_.error();
            }
        }
        return 0;
    case KDJ_STOP_OUTPUT:
        outputWanted_ = false;
        if (output_.isOpen()) {
            abortTransition(Transition::Abort::outputChanged);
            // Set aside before the close, because snapshot() reports these sums plus what output_
            // itself counts.
            dropsBefore_ += output_.drops();
            callbacksBefore_ += output_.callbacks();
            output_.close();
        }
        return 0;
    case KDJ_LIVE_VOICE_ACTIVE: send(MixerOp::voiceActive, 0, index == 1 ? 1 : 0); return 0;
    case KDJ_PANIC_TAP: send(MixerOp::panicTap); return 0;
    case KDJ_EFFECT:
        if (index < 0 || index >= 2 * kEffectCount) return KDJ_REFUSED;
        effectOn_[deck][index / 2] = (index & 1) != 0;
        send(MixerOp::effect, deck, index);
        return 0;
    case KDJ_EFFECT_DIVISION: {
        // The index is slot * 8 + division: 13 is slot 1, the echo, with division 5. The reverb's
        // slot is refused, as it has no use for beats.
        const int slot = index / 8, division = index % 8;
        if (index < 0 || slot >= kDivisionSlots || !usesBeats(slot) || division >= kDivisionCount) return KDJ_REFUSED;
        effectDivision_[deck][slot] = division;
        send(MixerOp::effectDivision, deck, index);
        return 0;
    }
    case KDJ_HOLD_REPEAT:
        repeatHeld_[deck] = true;
        send(MixerOp::holdRepeat, deck);
        return 0;
    case KDJ_RELEASE_REPEAT:
        repeatHeld_[deck] = false;
        send(MixerOp::releaseRepeat, deck);
        return 0;
    case KDJ_CLEAN_EFFECTS:
        for (bool& on : effectOn_[deck]) on = false;
        repeatHeld_[deck] = false;
        send(MixerOp::cleanEffects, deck);
        return 0;
    case KDJ_FOLLOW_UP_EFFECTS: send(MixerOp::followUpEffects, deck); return 0;
    case KDJ_TRACK_TEMPO: {
        // 0 is let through and means that the tempo is not known.
        if (value != 0 && (value < kSlowestBpm || value > kFastestBpm)) return KDJ_REFUSED;
        std::lock_guard<std::mutex> lock(decks_);
        DeckInfo& info = deckInfo_[deck];
        // A deck that loads takes it with its track; one whose last load failed keeps the tempo it has.
        if (!info.takesTempo) return 0;
        info.loadBpm = value;
        // During a load the value only waits in the record, and decodeLoop() sends it once the
        // track is installed. Otherwise the tempo and the first beat go out again as a pair.
        if (!info.loading) sendGrid(deck, info);
        return 0;
    }
    case KDJ_TRACK_FIRST_BEAT: {
        // The value is in seconds and may not lie beyond the longest track allowed.
        if (value < 0 || value * kSampleRate > double(kMaxTrackFrames)) return KDJ_REFUSED;
        std::lock_guard<std::mutex> lock(decks_);
        DeckInfo& info = deckInfo_[deck];
        if (!info.takesTempo) return 0;
        info.loadFirstBeat = value;
        if (!info.loading) sendGrid(deck, info);
        return 0;
    }
    case KDJ_TEMPO:
        if (value < DeckPlayer::kSlowestTempo || value > DeckPlayer::kFastestTempo) return KDJ_REFUSED;
        send(MixerOp::tempo, deck, 0, value);
        return 0;
    case KDJ_LOOP_LENGTH:
        if (index < 0 || index >= kLoopCount) return KDJ_REFUSED;
        loopIndex_[deck] = index;
        // Index 1 sets the length, whereas the toggle below sends index 0 with the length chosen
        // last.
        send(MixerOp::loop, deck, 1, kLoopBeats[index]);
        return 0;
    case KDJ_TOGGLE_LOOP: send(MixerOp::loop, deck, 0, kLoopBeats[loopIndex_[deck]]); return 0;
    case KDJ_SYNC: send(MixerOp::sync, deck, index == 1 ? 1 : 0); return 0;
    default: return KDJ_REFUSED;
    }
}

void Engine::seek(std::int32_t deck, std::int64_t frame) {
    if (!validDeck(deck)) return;
    ++counter_;
    // A negative frame becomes 0; one past the end is passed on as it is.
    send(MixerOp::seek, deck, 0, 0, std::max<std::int64_t>(0, frame));
}

void Engine::checkOutput() {
    if (output_.isOpen() && output_.lost()) {
        // The device went away: the output closes and says so; the desk may start it again.
        dropsBefore_ += output_.drops() + 1;
        callbacksBefore_ += output_.callbacks();
        output_.close();
        degraded_ = true;
        lastError_ = 1;
        abortTransition(Transition::Abort::outputChanged);
    }
}

// Does some upkeep before it reports: it frees retired buffers, closes a lost output and notices a
// recorder that has stopped. These steps come first so that their results show in this same
// snapshot.
void Engine::snapshot(KdjSnapshot& out) {
    freeRetired();
    checkOutput();
    std::memset(&out, 0, sizeof out);
    // A copy, so that everything below describes one and the same mixer state.
    const MixerState state = mixer_.latest();

    // The recorder stopped by itself (disk full, write failure): the mixer stops feeding it.
    const SetRecorder::State recording = recorder_.state();
    if (recordingOn_ && recording == SetRecorder::State::idle) {
        recordingOn_ = false;
        send(MixerOp::recording, 0, 0);
    }

    out.sampleRate = kSampleRate;
    // Values the audio side moved (the transition) once it applied the last one sent.
    for (int d = 0; d < 2; ++d)
        if (state.volumeStamp[d] == volumeStamp_[d]) volume_[d] = state.volume[d];
    // With stamp 7 sent and 6 reported, the state is older than the last move and would throw the
    // fader back; once 7 is reported, the mixer's value is taken. The volumes follow the same
    // rule, and both are settled before onAir() reads them.
    if (state.crossfaderStamp == crossfaderStamp_) crossfader_ = state.crossfader;
    transition_.follow(state.transition);
    {
        std::lock_guard<std::mutex> lock(decks_);
        for (int d = 0; d < 2; ++d) {
            DeckInfo& info = deckInfo_[d];
            const DeckState& deck = state.decks[d];
            // Once the mixer plays the deck, its own state says whether it still plays (a track ends).
            if (info.playAsked && deck.playing) info.playAsked = false;
            KdjDeckSnapshot& s = out.decks[d];
            // Loading comes first, so a deck shows as loading even while its previous track is
            // still in place.
            s.state = info.loading ? kDeckLoading
                      : !info.hasTrack ? kDeckEmpty
                      : deck.playing ? kDeckPlaying
                                     : kDeckStopped;
            s.onAir = onAir(d, state) ? 1 : 0;
            // Just after an install the mixer's state may still hold the old track's position, so
            // it is kept within the new length.
            s.positionFrames = deck.hasTrack ? std::min(deck.positionFrames, info.lengthFrames) : 0;
            s.lengthFrames = info.hasTrack ? info.lengthFrames : 0;
            s.cuePointFrames = deck.cuePointFrames;
            s.trackGeneration = info.generation;
            s.loadStatus = info.loadStatus;
            s.hasFeatures = 1;
            // A 120 BPM track at tempo 1.05 reports 126 and a rising trend; only a tempo of
            // exactly 1 is steady.
            s.bpm = deck.trackBpm * deck.tempo;
            s.trend = deck.tempo > 1 ? kTrendRising : deck.tempo < 1 ? kTrendFalling : kTrendSteady;
            s.synced = deck.synced ? 1 : 0;
            s.selectedLoopIndex = loopIndex_[d];
            s.loopActive = deck.loopActive ? 1 : 0;
            s.hasEffects = 1;
            for (int e = 0; e < kEffectCount; ++e) s.effectsOn[e] = effectOn_[d][e] ? 1 : 0;
            s.repeatHeld = repeatHeld_[d] ? 1 : 0;
            s.tailsSounding = deck.tailsSounding ? 1 : 0;
            for (int slot = 0; slot < kDivisionSlots; ++slot) s.effectDivisions[slot] = std::uint8_t(effectDivision_[d][slot]);
        }
    }
    out.degraded = degraded_ ? 1 : 0;
    out.outputOpen = output_.isOpen() ? 1 : 0;
    out.callbacks = callbacksBefore_ + output_.callbacks();
    out.outputDrops = dropsBefore_ + output_.drops();
    out.outputGeneration = outputGeneration_;
    out.overloaded = 0;
    out.lastError = lastError_;
    out.limiterGainReductionDb = state.limiterReductionDb;
    out.limiterPeakDb = state.limiterPeakDb;
    out.limiterCeilingDb = Limiter::kCeilingDb;
    out.masterFader = master_;
    out.masterInitial = kMasterInitial;
    out.masterLevel = state.masterLevel;
    out.panicPhase = state.panicPhase;
    out.engineCounter = counter_;
    for (int d = 0; d < 2; ++d) {
        KdjChannelSnapshot& c = out.channels[d];
        c.gain = gain_[d];
        c.volume = volume_[d];
        for (int b = 0; b < 3; ++b) {
            c.eq[b] = eq_[d][b];
            c.kills[b] = kills_[d][b] ? 1 : 0;
        }
        c.filter = filter_[d];
        c.level = state.decks[d].level;
    }
    out.crossfader = crossfader_;
    // The output's own channels (the sink's when the sound server says) and those the stream uses.
    const bool open = output_.isOpen();
    out.outputKind = open && device_.known ? device_.kind : kOutputKindOther;
    // A closed output reports an empty name, two channels and the kind for other. While it is
    // open, the sound server's description is preferred to the stream's own.
    copyText(out.outputName, !open ? std::string() : device_.known ? device_.name : output_.deviceName());
    out.outputChannels = !open ? 2 : device_.known ? device_.channels : output_.deviceChannels();
    out.deviceChannels = open ? output_.channels() : 0;
    out.latencyMs = output_.isOpen() ? output_.latencyMs() : -1;
    out.deviceSampleRate = kSampleRate;
    out.bufferFrames = AudioOutput::kBufferFrames;
    out.cueOn[0] = cueOn_[0] ? 1 : 0;
    out.cueOn[1] = cueOn_[1] ? 1 : 0;
    out.cueMix = cueMix_;
    out.recordingState = int(recording);
    out.recordedFrames = recorder_.recordedFrames();
    // A finished recording keeps its path in the snapshot as long as its frame count is above 0.
    if (recording != SetRecorder::State::idle || recorder_.recordedFrames() > 0) copyText(out.recordingPath, recorder_.path());
    out.roomLeftFrames = recorder_.roomLeftFrames();
    out.recordingStopReason = int(recorder_.stopReason());
    out.droppedFrames = state.recordDroppedFrames;
    // jinglesSounding has one bit per slot. The ids whose bit is set are listed with a newline
    // after each, and copyText() cuts a list that is too long.
    std::string playing;
    for (const auto& [id, slot] : jingleSlots_)
        if (state.jinglesSounding & (1u << slot)) playing += id + "\n";
    copyText(out.jinglesPlaying, playing);
    out.jingleFader = jingleFader_;
    transition_.fill(out);
}

void Engine::note(const char* code, const char* detail) {
    notes_.push_back(std::string(code ? code : "") + " " + (detail ? detail : ""));
    // Only the newest 64 notes are kept, the oldest going first.
    if (notes_.size() > kKeptNotes) notes_.pop_front();
}

// Decodes on the calling thread and changes nothing until that succeeds, so a failed reload leaves
// the old jingle in its slot and frames unwritten. A known id keeps its slot; a new one gets the
// lowest free slot.
std::int32_t Engine::loadJingle(const char* id, const char* path, std::int64_t* frames) {
    if (!id || !path) return kJingleRefusedFile;
    int slot = -1;
    if (auto found = jingleSlots_.find(id); found != jingleSlots_.end()) {
        slot = found->second;
    } else {
        bool taken[kJingleSlots] = {};
        for (const auto& entry : jingleSlots_) taken[entry.second] = true;
        for (int s = 0; s < kJingleSlots && slot < 0; ++s)
            if (!taken[s]) slot = s;
        // With every slot taken, the jingle is turned away before its file is decoded.
        if (slot < 0) return kJingleRefusedMemory;
    }
    DecodeResult result = decodeAudioFile(path, kMaxJingleFrames);
    switch (result.status) {
    case DecodeStatus::loaded: break;
    case DecodeStatus::tooLong: return kJingleRefusedTooLong;
    case DecodeStatus::noMemory: return kJingleRefusedMemory;
    case DecodeStatus::unsupported: return kJingleRefusedFormat;
    default: return kJingleRefusedFile;
    }
    if (frames) *frames = result.audio->frames;
    jingleSlots_[id] = slot;
    send(MixerOp::installJingle, 0, slot, 0, -1, -1, result.audio.release());
    return kJingleLoaded;
}

void Engine::jingle(std::int32_t kind, const char* id, std::int64_t startFrame, std::int64_t endFrame) {
    if (!id) return;
    const auto found = jingleSlots_.find(id);
    if (found == jingleSlots_.end()) return;
    const int slot = found->second;
    switch (kind) {
    case KDJ_JINGLE_TRIGGER: send(MixerOp::triggerJingle, 0, slot, 0, startFrame, endFrame); break;
    case KDJ_JINGLE_STOP: send(MixerOp::stopJingle, 0, slot); break;
    case KDJ_JINGLE_UNLOAD:
        // The clear is queued before the entry goes, so a later load that takes over the slot is
        // queued behind it.
        send(MixerOp::clearJingle, 0, slot);
        jingleSlots_.erase(found);
        break;
    default: break;
    }
}

std::int32_t Engine::startRecording(const char* folder, const char* baseName) {
    if (!folder || !baseName) return int(SetRecorder::Start::nameTaken);
    const SetRecorder::Start start = recorder_.start(folder, baseName);
    // The mixer is told to feed only a recorder that is already running. recordingOn_ remembers
    // this, so that snapshot() can end the feed if the recorder stops by itself.
    if (start == SetRecorder::Start::started && recorder_.state() == SetRecorder::State::recording) {
        recordingOn_ = true;
        send(MixerOp::recording, 0, 1);
    }
    return int(start);
}

std::int32_t Engine::setOutputMap(const KdjOutputMapUpdate& update) {
    // Tested first and whatever the mode, so equal pairs are refused with their own code.
    if (update.masterPair == update.cuePair) return kMapRefusedSamePair;
    // A pair is named by its first channel counted from 1, so it is odd.
    const auto validPair = [](std::int32_t pair) { return pair >= 1 && pair % 2 == 1; };
    if (update.mode < 0 || update.mode > 2 || !validPair(update.masterPair) || !validPair(update.cuePair))
        return kMapRefusedDevice;
    // Pairs become indexes from 0: channels 1 and 2 are pair 0, channels 3 and 4 are pair 1.
    OutputRouting routing{update.mode, update.splitSide == 1 ? 1 : 0, (update.masterPair - 1) / 2,
                          (update.cuePair - 1) / 2};
    // An open output keeps the description taken earlier; only a closed one asks for the default
    // device again.
    if (!output_.isOpen()) device_ = describeDefaultSink();
    const int available = device_.known    ? device_.channels
                          : output_.isOpen() ? output_.deviceChannels()
                                             : AudioOutput::defaultDeviceChannels();
    // Split and multi need a cue pair: split halves a stereo pair, multi needs four channels or more.
    if (routing.mode == 2 && (available < 4 || routing.channelsNeeded() > available)) return kMapRefusedDevice;
    if (available < 2) return kMapRefusedDevice;
    // Both comparisons need the old routing, so they come before the assignment.
    const bool reopen = output_.isOpen() && routing.channelsNeeded() != routing_.channelsNeeded();
    const bool changed = routing.mode != routing_.mode || routing.splitSide != routing_.splitSide ||
                         routing.masterPair != routing_.masterPair || routing.cuePair != routing_.cuePair;
    if (changed) abortTransition(Transition::Abort::outputChanged);
    // Stored even while the output is closed, so that the next KDJ_START_OUTPUT opens with it.
    routing_ = routing;
    if (output_.isOpen()) {
        dropsBefore_ += output_.drops();
        callbacksBefore_ += output_.callbacks();
        // The stream is opened again even for an unchanged map, but the generation rises only when
        // the number of channels differs.
        if (!output_.open(routing_)) {
            degraded_ = true;
            lastError_ = output_.error();
            return kMapRefusedDevice;
        }
        if (reopen) ++outputGeneration_;
    }
    return kMapApplied;
}

void Engine::pushVoice(const float* samples, std::int32_t count) {
    if (!samples || count <= 0) return;
    mixer_.voice().write(samples, std::size_t(count));
}

std::int32_t Engine::loopBeats(std::int32_t deck, double* out, std::int32_t capacity) {
    if (!validDeck(deck)) return 0;
    for (std::int32_t i = 0; out && i < std::min(capacity, std::int32_t(kLoopCount)); ++i) out[i] = kLoopBeats[i];
    // The full count is returned however many were copied, so a caller can pass null first to
    // learn the size.
    return kLoopCount;
}

std::int32_t Engine::render(float* master, float* cue, std::int32_t frames) {
    // Works only with the output closed, since an open output uses the same mixer.
    if (output_.isOpen() || !master || frames < 0) return KDJ_REFUSED;
    freeRetired();
    while (frames > 0) {
        // The mixer is given at most kMaxBlock frames at a time. The pointers move on by two
        // floats a frame, and a null cue stays null.
        const int n = std::min(frames, std::int32_t(Mixer::kMaxBlock));
        mixer_.render(master, cue, n);
        master += 2 * n;
        if (cue) cue += 2 * n;
        frames -= n;
    }
    return 0;
}

}  // namespace kivo_engine
