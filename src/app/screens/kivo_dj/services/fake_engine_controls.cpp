/*
 * Lets a test put the engine double into states that its own operations do not reach, by writing
 * the engine's private members directly. Changes to a deck throw once the engine is disposed.
 * Meter, limiter, output and panic values are just stored and show up in the next readSnapshot.
 */
#include "screens/kivo_dj/services/fake_engine_controls.h"

namespace quorvalen {

void FakeEngineControls::loadTrack(DeckId deck, std::int64_t lengthFrames) {
    FakeDeck& d = engine_.deck(deck);
    // The whole deck is replaced, so its cue counts, ramp, pending seek and end marker are reset
    // too. The jog mode and the recorded seeks are kept by the engine and stay.
    d = FakeDeck{};
    // A negative length becomes 0, which stands for a deck without audio.
    d.lengthFrames = std::max<std::int64_t>(0, lengthFrames);
}

void FakeEngineControls::setDeckState(DeckId deck, DeckState state) {
    FakeDeck& d = engine_.deck(deck);
    d.state = state;
    d.settle();
}

void FakeEngineControls::setPosition(DeckId deck, double frames) {
    FakeDeck& d = engine_.deck(deck);
    d.position = frames;
    d.settle();
}

void FakeEngineControls::advance(double frames) {
    engine_.throwIfDisposed();
    for (auto& [id, d] : engine_.decks_) {
        // Other decks keep their position: with A playing at 100 and B stopped, advance(50) moves
        // A to 150 before it settles and leaves B where it was.
        if (d.state != DeckState::playing || d.scratching) continue;
        d.position += frames;
        d.settle();
    }
}

void FakeEngineControls::setJingleFile(const QString& path, JingleLoadOutcome outcome) {
    engine_.jingles_.outcomes.insert(path, outcome);
}

void FakeEngineControls::setJingleCapacity(int count) { engine_.jingles_.capacity = count; }

QStringList FakeEngineControls::loadedJingles() const {
    QStringList ids;
    for (const auto& [id, player] : engine_.jingles_.slotMap.bound()) ids.append(id);
    return ids;
}

void FakeEngineControls::endJingle(const QString& id) { engine_.jingles_.end(id); }

void FakeEngineControls::finishSetStopping() {
    FakeSetRecorder& r = engine_.recorder_;
    // Only a recording in the stopping state can finish; while idle or still recording the call
    // changes nothing.
    if (r.state != SetRecordingState::stopping) return;
    r.state = SetRecordingState::idle;
    r.path.reset();
}

void FakeEngineControls::setOutput(OutputKind kind, const QString& name, int channels) {
    // Starting from the current reading keeps the fields that are not set below, and output()
    // supplies the default reading if there is none yet.
    OutputReading reading = engine_.output();
    reading.kind = kind;
    reading.name = name;
    reading.channels = channels;
    reading.deviceChannels = channels;
    engine_.output_ = reading;
}

void FakeEngineControls::setOutputDrops(std::int64_t drops) { engine_.outputDrops_ = drops; }

void FakeEngineControls::setMeters(double master, double channelA, double channelB) {
    engine_.mixer_.masterLevel = master;
    engine_.mixer_.channel(DeckId::a).level = channelA;
    engine_.mixer_.channel(DeckId::b).level = channelB;
}

void FakeEngineControls::setLimiter(LimiterReading reading) { engine_.limiter_ = reading; }

void FakeEngineControls::setPanicPhase(PanicPhase phase) { engine_.panicPhase_ = phase; }

// Changes only the initial position in the master reading. On a fresh engine setInitialMaster(0.6)
// still leaves the fader itself at 0.8.
void FakeEngineControls::setInitialMaster(double position) { engine_.initialMasterPosition_ = position; }

void FakeEngineControls::setTempoTrend(DeckId deck, TempoTrend trend) { engine_.features_[deckIndex(deck)].trend = trend; }

void FakeEngineControls::setTransition(TransitionState state, TransitionAbortReason reason, double progress) {
    auto& t = engine_.transition_;
    // Counted on entry only, before the state is overwritten: setting aborted twice in a row
    // raises the generation once.
    if (state == TransitionState::aborted && t.state != TransitionState::aborted) ++t.generation;
    t.state = state;
    t.abortReason = reason;
    engine_.transitionProgress_ = progress;
    // The mixer's automation lasts only while a transition is armed or running, so any other state
    // ends it.
    if (state != TransitionState::armed && state != TransitionState::running) engine_.mixer_.endAutomation();
}

}  // namespace quorvalen
