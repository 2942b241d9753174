/*
 * Implements the engine's operations as changes to plain members, which readSnapshot gathers into
 * one reading. An operation first checks for disposal, mostly through deck(id), and then hands the
 * work to the deck, mixer, jingle or recorder double. Play, pause, a cue press, a scratch start
 * and moves of the volume or crossfader also abort an armed or running transition. Seeks, scratch
 * rates, notes and live voice are recorded for the test to read back.
 */
#include "screens/kivo_dj/services/fake_kivo_engine.h"

#include <cmath>

#include "screens/kivo_dj/services/kivo_engine_arguments.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

// The recorder reads settings_ and not the parameter, which has been moved from by then. This
// relies on settings_ being declared before recorder_.
FakeKivoEngine::FakeKivoEngine(FakeEngineSettings settings)
    : settings_(std::move(settings)), recorder_(settings_.roomLeftFrames) {
    // Both decks get their deck and jog entries here, which is why later code can use at() on
    // these maps.
    for (DeckId id : kBothDecks) {
        decks_[id] = FakeDeck{};
        jogRecords_[id] = JogMode::nudge;
        if (settings_.effects) effects_[deckIndex(id)] = std::make_unique<FakeDeckEffects>(*this, *settings_.effects);
        if (settings_.deckFeatures) {
            features_[deckIndex(id)].bpm = settings_.deckFeatures->bpm;
            features_[deckIndex(id)].key = settings_.deckFeatures->key;
        }
    }
}

FakeKivoEngine::~FakeKivoEngine() = default;

// Checks and looks up in one step. Callers that ignore the result use it only to throw on a
// disposed engine or an unknown deck before they change anything.
FakeDeck& FakeKivoEngine::deck(DeckId id) {
    throwIfDisposed();
    auto it = decks_.find(id);
    if (it == decks_.end()) throw KivoStateError(QStringLiteral("No deck ") + deckName(id));
    return it->second;
}

// Does nothing unless a transition is armed or running, so repeated touches count as one abort.
// The generation rises with each abort, which lets a reader tell a new one from the last. The
// incoming deck is kept.
void FakeKivoEngine::abortTransition() {
    if (transition_.state != TransitionState::armed && transition_.state != TransitionState::running) return;
    mixer_.endAutomation();
    transition_.state = TransitionState::aborted;
    transition_.abortReason = TransitionAbortReason::userTouch;
    ++transition_.generation;
}

// The deck is checked first, so a call that throws does not abort the transition.
void FakeKivoEngine::ordinaryTransport(DeckId id) {
    deck(id);
    abortTransition();
}

void FakeKivoEngine::requireDeckFeatures() const {
    throwIfDisposed();
    if (!settings_.deckFeatures) throw KivoUnsupportedError(QStringLiteral("Fake deck features require test settings"));
}

// The crossfader runs from 0 on A's side to 1 on B's. At 0.5 both playing decks are on air; at 1
// only B can be, at 0 only A. A channel volume of 0 takes a deck off air at any crossfader
// position.
bool FakeKivoEngine::onAir(DeckId id) const {
    const FakeDeck& d = decks_.at(id);
    if (d.state != DeckState::playing || mixer_.channel(id).volume <= 0) return false;
    return id == DeckId::a ? mixer_.crossfader < 1 : mixer_.crossfader > 0;
}

const OutputReading& FakeKivoEngine::output() {
    // The default is made on first use and then kept, until the test controls replace it.
    if (!output_) output_ = OutputReading{OutputKind::speaker, QStringLiteral("Fake output"), 2, 2, std::nullopt,
                                          kKivoSampleRate, 0};
    return *output_;
}

DeckSnapshot FakeKivoEngine::deckSnapshot(DeckId id) {
    const FakeDeck& d = decks_.at(id);
    DeckSnapshot s;
    s.state = d.state;
    // Rounds down and not towards zero, which matters in the lead-in: -0.5 becomes frame -1, where
    // a plain cast would give 0.
    s.positionFrames = std::int64_t(std::floor(d.position));
    s.lengthFrames = d.lengthFrames;
    // In the lead-in this exceeds the length: position -1 on a track of 1000 frames leaves 1001.
    // Past the end it stays at 0.
    s.remainingFrames = std::max<std::int64_t>(0, d.lengthFrames - s.positionFrames);
    s.onAir = onAir(id);
    if (effects_[deckIndex(id)]) s.effectsReading = effects_[deckIndex(id)]->reading();
    return s;
}

KivoSnapshot FakeKivoEngine::readSnapshot() {
    throwIfDisposed();
    KivoSnapshot s;
    s.sampleRate = kKivoSampleRate;
    s.deckA = deckSnapshot(DeckId::a);
    s.deckB = deckSnapshot(DeckId::b);
    s.health.outputOpen = outputOpen_;
    s.health.outputDrops = outputDrops_;
    s.limiter = limiter_;
    s.master = MasterReading{masterFaderPosition_, initialMasterPosition_, 0};
    s.panicPhase = panicPhase_;
    s.mixer = mixer_.read();
    s.output = output();
    s.cue = CueReading{cueOnA_, cueOnB_, cueMix_};
    s.setRecording = recorder_.snapshot();
    s.jingles = jingles_.read();
    // Without these settings the feature and transition readings keep their defaults, even if the
    // test controls have changed the members behind them.
    if (settings_.deckFeatures) {
        s.deckFeaturesAReading = features_[0];
        s.deckFeaturesBReading = features_[1];
        TransitionReading t;
        t.state = transition_.state;
        t.abortReason = transition_.abortReason;
        t.generation = transition_.generation;
        t.incoming = transition_.incoming;
        t.progress = transitionProgress_;
        // The outgoing deck is not stored but derived: with B incoming it is A. Before the first
        // arming both are unset.
        if (t.incoming) t.outgoing = otherDeck(*t.incoming);
        s.transitionReading = t;
    }
    return s;
}

void FakeKivoEngine::note(const QString& code, const QString& detail) {
    throwIfDisposed();
    notes_.append(EngineNote{code, detail});
}

void FakeKivoEngine::play(DeckId id) {
    ordinaryTransport(id);
    deck(id).play();  // the double's panic always admits sound
}

void FakeKivoEngine::pause(DeckId id) {
    ordinaryTransport(id);
    deck(id).haltPlaying();
}

// The press is counted and aborts a transition, but the deck's state and position stay as they
// are.
void FakeKivoEngine::cueDown(DeckId id) {
    ordinaryTransport(id);
    ++deck(id).cuePresses;
}

// Only counts the release. Unlike the press it leaves a transition alone, and the answer is the
// same for every deck state.
bool FakeKivoEngine::cueUp(DeckId id) {
    ++deck(id).cueReleases;
    return false;
}

void FakeKivoEngine::scratchBegin(DeckId id) {
    FakeDeck& d = deck(id);
    abortTransition();
    // The result is not needed; at() would throw std::out_of_range if the deck had no jog record.
    jogRecords_.at(id);
    d.scratchBegin();
}

void FakeKivoEngine::scratchEnd(DeckId id) {
    FakeDeck& d = deck(id);
    jogRecords_.at(id);
    d.scratchEnd();
}

void FakeKivoEngine::scratchRate(DeckId id, double rate) {
    deck(id);
    // Checked before the append, so a rate that makes the check throw is not recorded.
    checkScratchRate(rate);
    scratchRates_[id].append(rate);
}

void FakeKivoEngine::setJogMode(DeckId id, JogMode mode) {
    deck(id);
    jogRecords_[id] = mode;
}

// Records the requested frame only; the deck's position does not move, and setPosition in the test
// controls is the way to move it.
void FakeKivoEngine::seek(DeckId id, std::int64_t frame) {
    deck(id);
    seeks_[id].append(frame);
}

void FakeKivoEngine::setVolume(DeckId id, double position) {
    deck(id);
    // The mixer must come before the abort. It turns an armed automation into cancelled and counts
    // it, and endAutomation then leaves cancelled alone. The other way round the automation would
    // already be idle and the user's move would not be counted. A rejected position also throws
    // before the transition is touched.
    mixer_.setVolume(id, position);
    abortTransition();
}

void FakeKivoEngine::setCrossfader(double position) {
    throwIfDisposed();
    // Same order as in setVolume, for the same reasons.
    mixer_.setCrossfader(position);
    abortTransition();
}

// Gain, EQ, filter and kill changes do not abort a transition, unlike volume and crossfader.
void FakeKivoEngine::setGain(DeckId id, double offsetPosition) {
    deck(id);
    mixer_.setGain(id, offsetPosition);
}

void FakeKivoEngine::setEqBand(DeckId id, EqBand band, double position) {
    deck(id);
    mixer_.setEqBand(id, band, position);
}

void FakeKivoEngine::setFilter(DeckId id, double position) {
    deck(id);
    mixer_.setFilter(id, position);
}

void FakeKivoEngine::setEqKill(DeckId id, EqBand band, KillState state) {
    deck(id);
    mixer_.setEqKill(id, band, state);
}

void FakeKivoEngine::setMasterFader(double position) {
    throwIfDisposed();
    masterFaderPosition_ = clampedEnginePosition(position);
}

void FakeKivoEngine::setCueMix(double position) {
    throwIfDisposed();
    cueMix_ = clampedEnginePosition(position);
}

void FakeKivoEngine::setCue(DeckId id, CueSwitch cueSwitch) {
    deck(id);
    (id == DeckId::a ? cueOnA_ : cueOnB_) = cueSwitch == CueSwitch::on;
}

JingleLoadOutcome FakeKivoEngine::loadJingle(const QString& id, const QString& path) {
    throwIfDisposed();
    return jingles_.load(id, path);
}

void FakeKivoEngine::unloadJingle(const QString& id) {
    throwIfDisposed();
    jingles_.unload(id);
}

// The start and end frames are ignored, as the double has no sound to cut.
void FakeKivoEngine::triggerJingle(const QString& id, std::optional<std::int64_t>, std::optional<std::int64_t>) {
    throwIfDisposed();
    jingles_.trigger(id);
}

void FakeKivoEngine::stopJingle(const QString& id) {
    throwIfDisposed();
    jingles_.stop(id);
}

void FakeKivoEngine::setJingleFader(double position) {
    throwIfDisposed();
    jingles_.fader = clampedEnginePosition(position);
}

// As this is a coroutine, an exception from the disposed check reaches the caller through the task
// and not at the call itself.
QCoro::Task<SetRecordingStart> FakeKivoEngine::startSetRecording(const QString& folder, const QString& baseName) {
    throwIfDisposed();
    co_return recorder_.start(folder, baseName);
}

void FakeKivoEngine::stopSetRecording() {
    throwIfDisposed();
    recorder_.stop();
}

ArmOutcome FakeKivoEngine::armTransition(DeckId id) {
    deck(id);
    requireDeckFeatures();
    // A busy engine answers with a refusal instead of throwing, and the current transition keeps
    // its incoming deck.
    if (transition_.state == TransitionState::armed || transition_.state == TransitionState::running)
        return ArmOutcome{ArmStatus::refusedBusy, std::nullopt};
    transition_.state = TransitionState::armed;
    transition_.abortReason = TransitionAbortReason::none;
    transition_.incoming = id;
    // Arming the mixer as well is what makes the next volume or crossfader move count as the user
    // taking over.
    mixer_.automation = AutomationState::armed;
    return ArmOutcome{ArmStatus::armed, std::nullopt};
}

// Goes back to idle without an abort reason, and the generation does not rise, so a cancel is not
// mistaken for an abort.
void FakeKivoEngine::cancelTransition() {
    requireDeckFeatures();
    if (transition_.state != TransitionState::armed && transition_.state != TransitionState::running) return;
    transition_.state = TransitionState::idle;
    mixer_.endAutomation();
}

void FakeKivoEngine::startOutput() {
    throwIfDisposed();
    outputOpen_ = true;
}

void FakeKivoEngine::stopOutput() {
    throwIfDisposed();
    outputOpen_ = false;
}

QCoro::Task<OutputMapOutcome> FakeKivoEngine::setOutputMap(KivoOutputMap map) {
    throwIfDisposed();
    // The pairs are compared first, so a map with equal pairs gets refusedSamePair even while the
    // device refuses all maps. After either refusal the last applied map stays.
    if (map.masterPair() == map.cuePair()) co_return OutputMapOutcome::refusedSamePair;
    if (refusesMaps_) co_return OutputMapOutcome::refusedDevice;
    outputMap_ = map;
    co_return OutputMapOutcome::applied;
}

void FakeKivoEngine::setLiveVoiceActive(bool) { throwIfDisposed(); }

void FakeKivoEngine::pushLiveVoice(const QVector<float>& samples) {
    throwIfDisposed();
    // Building from a range copies the samples, where a plain QVector copy would share the
    // caller's buffer.
    liveVoice_.append(QVector<float>(samples.begin(), samples.end()));
}

QList<double> FakeKivoEngine::loopBeats(DeckId id) {
    deck(id);
    requireDeckFeatures();
    return settings_.deckFeatures->loopBeats;
}

void FakeKivoEngine::setLoopLength(DeckId id, int index) {
    deck(id);
    requireDeckFeatures();
    // With the five default lengths 0 to 4 are accepted, and index 2 selects 4 beats. Selecting a
    // length does not switch the loop on.
    if (index < 0 || index >= settings_.deckFeatures->loopBeats.size())
        throw KivoArgumentError(QStringLiteral("index"), QString::number(index),
                                QStringLiteral("must be the index of an offered loop length"));
    features_[deckIndex(id)].selectedLoopIndex = index;
}

void FakeKivoEngine::toggleLoop(DeckId id) {
    deck(id);
    requireDeckFeatures();
    features_[deckIndex(id)].loopActive = !features_[deckIndex(id)].loopActive;
}

void FakeKivoEngine::setSync(DeckId id, bool on) {
    deck(id);
    requireDeckFeatures();
    features_[deckIndex(id)].synced = on;
}

void FakeKivoEngine::setTempo(DeckId id, double tempo) {
    deck(id);
    requireDeckFeatures();
    DeckFeaturesReading& features = features_[deckIndex(id)];
    // Scales the configured tempo and not the current one, so calls do not add up: at 120 bpm,
    // 1.05 gives 126 and a following 1 gives 120 again.
    features.bpm = settings_.deckFeatures->bpm * tempo;
    features.trend = tempo > 1 ? TempoTrend::rising : tempo < 1 ? TempoTrend::falling : TempoTrend::steady;
    // A tempo set by hand ends sync; setSync has to switch it on again.
    features.synced = false;
}

// The returned reference points into an object the engine owns, so it must not be kept longer than
// the engine.
KivoDeckEffects& FakeKivoEngine::effects(DeckId id) {
    deck(id);
    if (!effects_[deckIndex(id)]) throw KivoStateError(QStringLiteral("Pass FakeEffectsSettings to exercise effects"));
    return *effects_[deckIndex(id)];
}

// Taps are only counted. The panic phase in the snapshot does not follow them; the test controls
// set it.
void FakeKivoEngine::onPanicTap() { panic_.tap(); }

// Drops the live voice and the sounding jingles. Notes, seeks and counters stay, so a test can
// still read them afterwards.
QCoro::Task<void> FakeKivoEngine::releaseImplementation() {
    liveVoice_.clear();
    jingles_.sounding.clear();
    co_return;
}

}  // namespace quorvalen
