/*
 * Mixes two decks, jingles and voice into a limited master, with an optional cue output and a feed
 * for the recorder. Other threads reach the audio side only through queued commands, which
 * render() drains before it makes a block, so a change starts on a block boundary. Each block then
 * runs in a fixed order: transition, sync, decks, jingles, voice, master and panic gain, limiter,
 * cue, recording, published state. Buffers replaced on the way go back through the retired queue,
 * to be freed off the audio thread.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine {

namespace {

// Meter fall: 20 dB in 0.3 s.
double meterFall(int frames) { return std::pow(0.1, frames / (0.3 * kSampleRate)); }

double peakOf(const float* frames, int count) {
    float peak = 0;
    for (int i = 0; i < 2 * count; ++i) peak = std::max(peak, std::abs(frames[i]));
    return peak;
}

}  // namespace

Mixer::Mixer() : voice_(2 * kSampleRate) {}

// The audio side must have stopped by now, because this drains its queues and takes its buffers
// without a lock. Commands that carry no buffer hold null, which delete ignores.
Mixer::~Mixer() {
    // A track or jingle sent but never taken by the audio side is still the mixer's to free.
    MixerCommand pending;
    while (commands_.pop(pending)) delete pending.buffer;
    // Installing null makes the deck hand back the track it held, just as a replacement does in
    // apply().
    for (DeckPlayer& deck : decks_) delete deck.install(nullptr);
    for (Jingle& jingle : jingles_) delete jingle.buffer;
    while (const AudioBuffer* buffer = takeRetired()) delete buffer;
}

// The lock only puts senders in turn. render() pops without it, so the audio thread never waits
// for a sender.
bool Mixer::send(const MixerCommand& command) {
    std::lock_guard<std::mutex> turn(producers_);
    return commands_.push(command);
}

// Gives one buffer per call and null once the queue is empty, so callers loop until null. The
// caller then owns the buffer and deletes it.
const AudioBuffer* Mixer::takeRetired() {
    const AudioBuffer* buffer = nullptr;
    return retired_.pop(buffer) ? buffer : nullptr;
}

// Freeing memory can take an unpredictable time, so the audio side only passes the pointer on.
void Mixer::retire(const AudioBuffer* buffer) {
    // The control side drains the queue on every call; it holds 255, far more than can be in flight.
    if (buffer) retired_.push(buffer);
}

double Mixer::crossfaderGainA(double position) {
    if (position >= 1) return 0;
    return std::cos(std::clamp(position, 0.0, 1.0) * kPi / 2);
}

double Mixer::crossfaderGainB(double position) {
    if (position <= 0) return 0;
    return std::sin(std::clamp(position, 0.0, 1.0) * kPi / 2);
}

// Runs on the audio side, called from render(). The fields index, value, start and end change
// meaning with the op, and the deck is clamped so it can index the arrays directly.
void Mixer::apply(const MixerCommand& c) {
    const int d = std::clamp(c.deck, 0, 1);
    DeckPlayer& deck = decks_[d];
    switch (c.op) {
    case MixerOp::installTrack: retire(deck.install(c.buffer)); break;
    case MixerOp::play:
        // A play that is not admitted is dropped, not kept for later.
        if (admitsSound()) deck.play();
        break;
    case MixerOp::pause: deck.pause(); break;
    case MixerOp::cueDown:
        // A deck that is already playing takes the press even when new sound is not admitted.
        if (admitsSound() || deck.playing()) deck.cueDown();
        break;
    case MixerOp::cueUp: deck.cueUp(); break;
    case MixerOp::seek: deck.seek(c.start); break;
    case MixerOp::scratchBegin:
        if (admitsSound()) deck.scratchBegin();
        break;
    case MixerOp::scratchEnd: deck.scratchEnd(); break;
    case MixerOp::scratchRate: deck.setScratchRate(c.value); break;
    case MixerOp::jogMode: deck.setJogScratch(c.index == 1); break;
    case MixerOp::volume:
        volume_[d] = c.value;
        // The sender's stamp travels in start and is published beside the volume, so the control
        // side can tell which of its moves a reading includes. The crossfader works alike.
        volumeStamp_[d] = c.start;
        break;
    case MixerOp::crossfader:
        crossfader_ = c.value;
        crossfaderStamp_ = c.start;
        break;
    case MixerOp::gain: strips_[d].setGain(c.value); break;
    case MixerOp::eqBand: strips_[d].setBand(std::clamp(c.index, 0, 2), c.value); break;
    // The index packs band and switch as band * 2 + on: 5 is band 2 killed, 4 is band 2 restored.
    case MixerOp::eqKill: strips_[d].setKill(std::clamp(c.index / 2, 0, 2), (c.index & 1) != 0); break;
    case MixerOp::filter: strips_[d].setFilter(c.value); break;
    case MixerOp::master: master_ = c.value; break;
    case MixerOp::cueMix: cueMix_ = c.value; break;
    case MixerOp::cueSwitch: cueOn_[d] = c.index == 1; break;
    case MixerOp::installJingle:
        if (c.index >= 0 && c.index < kJingleSlots) {
            retire(jingles_[c.index].buffer);
            // A new jingle stays silent until triggered; its position and end are set then.
            jingles_[c.index] = Jingle{c.buffer, 0, 0, false};
        }
        break;
    case MixerOp::clearJingle:
        if (c.index >= 0 && c.index < kJingleSlots) {
            retire(jingles_[c.index].buffer);
            jingles_[c.index] = Jingle{};
        }
        break;
    case MixerOp::triggerJingle:
        if (c.index >= 0 && c.index < kJingleSlots && jingles_[c.index].buffer && admitsSound()) {
            Jingle& j = jingles_[c.index];
            const std::int64_t frames = j.buffer->frames;
            // A negative start means the beginning and a negative end means the whole rest. In a
            // jingle of 48000 frames, 10000 and -1 play frames 10000 to 47999, while a start of
            // 50000 is clamped to 48000 and leaves nothing to play. Triggering a sounding jingle
            // restarts it.
            j.position = std::clamp<std::int64_t>(c.start < 0 ? 0 : c.start, 0, frames);
            j.end = std::clamp<std::int64_t>(c.end < 0 ? frames : c.end, j.position, frames);
            j.sounding = j.position < j.end;
        }
        break;
    case MixerOp::stopJingle:
        if (c.index >= 0 && c.index < kJingleSlots) jingles_[c.index].sounding = false;
        break;
    case MixerOp::jingleFader: jingleFader_ = c.value; break;
    case MixerOp::voiceActive: voiceActive_ = c.index == 1; break;
    case MixerOp::panicTap:
        // A tap while idle fades everything out; a tap during or after the fade gives sound back.
        if (panicPhase_ == 0) {
            panicPhase_ = 1;
        } else {
            // Gain returns at once, without a ramp. Decks still play if the fade had not reached
            // zero; after that render() has stopped them and they need a new play command.
            panicPhase_ = 0;
            panicGain_ = 1;
        }
        break;
    case MixerOp::recording: recording_ = c.index == 1; break;
    case MixerOp::outputMap: break;
    case MixerOp::effect:
        // Packed as effect * 2 + on, like the EQ kills: 3 switches effect 1 on.
        if (c.index >= 0 && c.index < 2 * kEffectCount) effects_[d].setOn(Effect(c.index / 2), (c.index & 1) != 0);
        break;
    // Packed as slot * 8 + choice: 10 is choice 2 for slot 1.
    case MixerOp::effectDivision: effects_[d].setDivision(c.index / 8, c.index % 8); break;
    case MixerOp::holdRepeat: effects_[d].holdRepeat(); break;
    case MixerOp::releaseRepeat: effects_[d].releaseRepeat(); break;
    case MixerOp::cleanEffects: effects_[d].clean(); break;
    case MixerOp::followUpEffects: effects_[d].followUp(); break;
    case MixerOp::transition:
        // The index picks the step: 0 arms, 1 aborts with the reason carried in value, and
        // anything else cancels.
        if (c.index == 0) transition_.arm(c.start, d);
        else if (c.index == 1) transition_.abort(c.start, Transition::Abort(std::int32_t(c.value)));
        else transition_.cancel(c.start);
        break;
    case MixerOp::trackTempo: deck.setGrid(c.value, double(std::max<std::int64_t>(0, c.start))); break;
    case MixerOp::loop:
        if (c.index == 0) deck.toggleLoop(c.value);
        else deck.setLoopBeats(c.value);
        break;
    case MixerOp::tempo:
        // A tempo set by hand ends the sync; otherwise follow() would overwrite it in the same
        // block.
        synced_[d] = false;
        deck.setNudge(1);
        deck.setTempo(c.value);
        break;
    case MixerOp::sync:
        // Sync needs a beat grid on both decks. Without one, the request leaves this deck
        // unsynced.
        synced_[d] = c.index == 1 && deck.hasGrid() && decks_[1 - d].hasGrid();
        deck.setNudge(1);
        // One deck follows the other: the one that syncs last.
        if (synced_[d]) {
            // If both followed, each would take its tempo from the other and neither would lead.
            synced_[1 - d] = false;
            decks_[1 - d].setNudge(1);
        }
        break;
    }
}

// Called for a synced deck on each block. It matches the tempo first and then closes the remaining
// distance between the beats; losing either grid ends the sync.
void Mixer::follow(int d) {
    DeckPlayer& deck = decks_[d];
    const DeckPlayer& lead = decks_[1 - d];
    if (!deck.hasGrid() || !lead.hasGrid()) {
        synced_[d] = false;
        deck.setNudge(1);
        return;
    }
    // For a lead playing at 126 BPM and a track of 120 BPM, the tempo becomes 1.05.
    deck.setTempo(lead.playingBpm() / deck.trackBpm());
    if (!deck.playing() || !lead.playing()) {
        deck.setNudge(1);
        return;
    }
    double apart = lead.beatsAt() - deck.beatsAt();
    // Only the distance to the nearest beat counts, so whole beats are dropped. A lead at 16.2 and
    // a deck at 7.9 are 8.3 apart, which leaves 0.3: at 24000 frames per beat, 7200 frames to
    // catch up.
    apart -= std::round(apart);
    const double frames = apart * deck.framesPerBeat();
    if (std::abs(frames) < 1) {
        deck.setNudge(1);
    } else if (std::abs(frames) > kSyncJumpFrames) {
        deck.shift(frames);
        deck.setNudge(1);
    } else {
        // This speed change would close the gap in kSyncSettleSeconds if held. It is worked out
        // again for each block, so it eases off as the gap shrinks, and the clamp makes larger
        // gaps take longer.
        const double catchUp = frames / (kSyncSettleSeconds * kSampleRate * deck.tempo());
        deck.setNudge(1 + std::clamp(catchUp, -kSyncLargestNudge, kSyncLargestNudge));
    }
}

// master must have room for count stereo frames; cue may be null. Nothing past kMaxBlock frames is
// rendered or written, so larger requests must be split by the caller.
void Mixer::render(float* master, float* cue, int count) {
    count = std::clamp(count, 0, kMaxBlock);
    MixerCommand command;
    while (commands_.pop(command)) apply(command);
    // Comes after the commands and before the decks and faders are used, so its effect counts in
    // this same block.
    transition_.advance(decks_, volume_, crossfader_, panicPhase_ != 0, count);
    for (int d = 0; d < 2; ++d) {
        if (synced_[d]) follow(d);
        // The effects count the beats as they are heard.
        const double bpm = decks_[d].playingBpm();
        // Passes the tempo on only when it changed, not on every block.
        if (bpm != effectsBpm_[d]) {
            effectsBpm_[d] = bpm;
            effects_[d].setTempo(bpm);
        }
    }

    const double fall = meterFall(count);
    float* bus = bus_;
    // Everything below adds to the bus, so it has to start from silence.
    std::fill(bus, bus + 2 * count, 0.0f);
    if (cue) std::fill(cue, cue + 2 * count, 0.0f);
    const double cross[2] = {crossfaderGainA(crossfader_), crossfaderGainB(crossfader_)};
    for (int d = 0; d < 2; ++d) {
        float* sound = deck_[d];
        decks_[d].render(sound, count);
        strips_[d].process(sound, count);
        effects_[d].process(sound, count);
        // Level and cue are taken after the effects but before volume and crossfader, so a deck
        // can be metered and heard in the cue with its fader down.
        deckLevel_[d] = std::max(peakOf(sound, count), deckLevel_[d] * fall);
        if (cue && cueOn_[d])
            for (int i = 0; i < 2 * count; ++i) cue[i] += sound[i];
        const float g = float(faderGain(volume_[d]) * cross[d]);
        for (int i = 0; i < 2 * count; ++i) bus[i] += sound[i] * g;
    }

    std::uint32_t sounding = 0;
    const float jingleGain = float(faderGain(jingleFader_));
    for (int s = 0; s < kJingleSlots; ++s) {
        Jingle& j = jingles_[s];
        if (!j.sounding || !j.buffer) continue;
        // A jingle that ends inside the block adds only its remaining frames, and its sounding bit
        // is already off for this block.
        const std::int64_t n = std::min<std::int64_t>(count, j.end - j.position);
        const float* from = j.buffer->samples.get() + 2 * j.position;
        for (std::int64_t i = 0; i < 2 * n; ++i) bus[i] += from[i] * jingleGain;
        j.position += n;
        j.sounding = j.position < j.end;
        // One bit per slot: slots 0 and 3 give 9. The slots must therefore fit in 32 bits.
        if (j.sounding) sounding |= 1u << s;
    }

    // Voice is mono, one sample per frame, and goes equally to both sides below. If fewer samples
    // are waiting, the rest of the block has no voice.
    const std::size_t voiced = voice_.read(voiceActive_ ? voiceBlock_ : nullptr, std::size_t(count));
    if (voiceActive_)
        for (std::size_t i = 0; i < voiced; ++i) {
            bus[2 * i] += voiceBlock_[i];
            bus[2 * i + 1] += voiceBlock_[i];
        }

    // Master fader and the panic's fade, as one ramp over the block.
    const double fadeStep = 1.0 / (kPanicFadeSeconds * kSampleRate);
    const double masterGain = faderGain(master_);
    for (int i = 0; i < count; ++i) {
        if (panicPhase_ == 1) {
            // Clamping to exactly zero makes the equality test below reliable.
            panicGain_ = std::max(0.0, panicGain_ - fadeStep);
            if (panicGain_ == 0) {
                panicPhase_ = 2;
                // Once silent, the sources are stopped so that a later tap does not bring them
                // back midway. The sounding bits gathered above are cleared to match. Phase 2
                // keeps the gain at zero until that tap.
                for (DeckPlayer& deck : decks_) deck.stop();
                for (Jingle& j : jingles_) j.sounding = false;
                sounding = 0;
            }
        }
        const float g = float(masterGain * panicGain_);
        bus[2 * i] *= g;
        bus[2 * i + 1] *= g;
    }
    // Follows the master fader and the panic fade, so it limits the level that really goes out.
    limiter_.process(bus, count);
    masterLevel_ = std::max(peakOf(bus, count), masterLevel_ * fall);
    std::copy(bus, bus + 2 * count, master);

    if (cue) {
        const float cueShare = float(1 - cueMix_), masterShare = float(cueMix_);
        // The mix runs from decks only at 0 to master only at 1; 0.25 gives 75 percent decks and
        // 25 percent master. This sum does not pass the limiter, hence the clamp.
        for (int i = 0; i < 2 * count; ++i) cue[i] = std::clamp(cue[i] * cueShare + master[i] * masterShare, -1.0f, 1.0f);
    }

    SampleFifo* record = recordFifo_.load(std::memory_order_acquire);
    if (recording_ && record) {
        const std::size_t written = record->write(master, std::size_t(2 * count));
        // Counts lost frames, not samples: with 1024 samples offered and 824 written, 200 are
        // lost, which is 100 frames.
        recordDropped_ += std::int64_t(2 * count - written) / 2;
    }

    ++blocks_;
    frames_ += count;
    MixerState& s = state_.back();
    for (int d = 0; d < 2; ++d) {
        s.decks[d].hasTrack = decks_[d].track() != nullptr;
        s.decks[d].playing = decks_[d].playing();
        s.decks[d].previewing = decks_[d].previewing();
        s.decks[d].positionFrames = decks_[d].position();
        s.decks[d].cuePointFrames = decks_[d].cuePoint();
        s.decks[d].level = deckLevel_[d];
        s.decks[d].tailsSounding = effects_[d].tailsSounding();
        // Zero tells the reader that the deck has no beat grid.
        s.decks[d].trackBpm = decks_[d].hasGrid() ? decks_[d].trackBpm() : 0;
        s.decks[d].tempo = decks_[d].tempo();
        s.decks[d].synced = synced_[d];
        s.decks[d].loopActive = decks_[d].loopActive();
    }
    s.masterLevel = masterLevel_;
    s.limiterReductionDb = limiter_.gainReductionDb();
    s.limiterPeakDb = limiter_.peakDb();
    s.blocks = blocks_;
    s.renderedFrames = frames_;
    s.jinglesSounding = sounding;
    s.panicPhase = panicPhase_;
    s.recordDroppedFrames = recordDropped_;
    for (int d = 0; d < 2; ++d) {
        s.volume[d] = volume_[d];
        s.volumeStamp[d] = volumeStamp_[d];
    }
    s.crossfader = crossfader_;
    s.crossfaderStamp = crossfaderStamp_;
    s.transition = transition_.reading();
    // Comes after all the fields are filled in, so that a reader gets the figures of one whole
    // block.
    state_.publish();
}

}  // namespace kivo_engine
