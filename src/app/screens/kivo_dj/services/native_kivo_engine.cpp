/*
 * Drives the DJ engine library through one handle: typed calls become numeric commands or direct
 * binding calls, and the library's plain snapshot struct becomes typed readings. The constructor
 * creates the handle, and releaseImplementation or the destructor destroys it, whichever comes
 * first. Calls check the thread and disposal through enter before they reach the library. Answers
 * that come back as numbers are range-checked, so an unknown one turns into a chosen fallback
 * instead of an invalid enum value.
 */
#include "screens/kivo_dj/services/native_kivo_engine.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstring>

#include "screens/kivo_dj/services/kivo_dj_library.h"
#include "screens/kivo_dj/services/kivo_engine_arguments.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

// A library value outside the enum reads as the fallback.
template <typename E>
E enumOf(std::int32_t value, E last, E fallback) {
    // last has to be the enumerator with the highest value; one added behind it would read as the
    // fallback until the call sites name it. For a deck state, -1 or a number above playing gives
    // empty.
    return value >= 0 && value <= std::int32_t(last) ? E(value) : fallback;
}

// The length is bounded by the array, so text that fills it without a closing zero is still read
// within its limits.
template <std::size_t N>
QString textOf(const char (&text)[N]) {
    return QString::fromUtf8(text, qsizetype(strnlen(text, N)));
}

// Numbers other than 0 and 1 name no deck, which leaves that side of a transition reading unset.
std::optional<DeckId> deckOf(std::int32_t value) {
    if (value == 0) return DeckId::a;
    if (value == 1) return DeckId::b;
    return std::nullopt;
}

// Builds one deck's reading. The effects part is filled only when the library says it has one, so
// callers must expect effectsReading to be absent.
DeckSnapshot deckOf(const KdjDeckSnapshot& d) {
    DeckSnapshot s;
    s.state = enumOf(d.state, DeckState::playing, DeckState::empty);
    s.positionFrames = d.positionFrames;
    s.lengthFrames = d.lengthFrames;
    // Never negative: a position of 1200 in a track of 1000 frames leaves 0, not -200.
    s.remainingFrames = std::max<std::int64_t>(0, d.lengthFrames - d.positionFrames);
    s.cuePointFrames = d.cuePointFrames;
    s.onAir = d.onAir != 0;
    s.trackGeneration = d.trackGeneration;
    if (d.hasEffects) {
        DeckEffectsReading e;
        for (std::size_t i = 0; i < e.on.size(); ++i) e.on[i] = d.effectsOn[i] != 0;
        e.repeatHeld = d.repeatHeld != 0;
        e.tailsSounding = d.tailsSounding != 0;
        // Reverb has no length in beats, and an index of KDJ_EFFECT_DIVISIONS or more lies beyond
        // the table; both leave the slot's initial value.
        for (std::size_t slot = 0; slot < e.divisionBeats.size(); ++slot)
            if (slot != std::size_t(EffectKind::reverb) && d.effectDivisions[slot] < KDJ_EFFECT_DIVISIONS)
                e.divisionBeats[slot] = kdjEffectDivisionBeats[d.effectDivisions[slot]];
        s.effectsReading = e;
    }
    return s;
}

// None means that the library reports no features for the deck, which differs from features whose
// values are all zero.
std::optional<DeckFeaturesReading> featuresOf(const KdjDeckSnapshot& d) {
    if (!d.hasFeatures) return std::nullopt;
    return DeckFeaturesReading{d.bpm,
                               textOf(d.key),
                               enumOf(d.trend, TempoTrend::falling, TempoTrend::steady),
                               d.synced != 0,
                               d.selectedLoopIndex,
                               d.loopActive != 0};
}

ChannelReading channelOf(const KdjChannelSnapshot& c) {
    ChannelReading r;
    r.gain = c.gain;
    r.volume = c.volume;
    for (std::size_t i = 0; i < 3; ++i) {
        r.eq[i] = c.eq[i];
        r.kills[i] = c.kills[i] ? KillState::on : KillState::off;
    }
    r.filter = c.filter;
    r.level = c.level;
    // The zone is worked out here from the level, with the same meterZoneOf as the master's, so
    // the meters share their limits.
    r.zone = meterZoneOf(c.level);
    return r;
}

// Copies the library's struct into values that own their text and lists, so the result outlives
// the native buffer. Index 0 is deck A and index 1 deck B in decks, channels and cueOn alike.
KivoSnapshot snapshotOf(const KdjSnapshot& n) {
    KivoSnapshot s;
    s.sampleRate = n.sampleRate;
    s.deckA = deckOf(n.decks[0]);
    s.deckB = deckOf(n.decks[1]);
    s.health = EngineHealth{n.degraded != 0, n.outputOpen != 0, n.callbacks,    n.outputDrops,
                            n.outputGeneration, n.overloaded != 0, n.lastError};
    s.limiter = LimiterReading{n.limiterGainReductionDb, n.limiterPeakDb, n.limiterCeilingDb};
    s.master = MasterReading{n.masterFader, n.masterInitial, n.masterLevel};
    s.panicPhase = enumOf(n.panicPhase, PanicPhase::silent, PanicPhase::idle);
    s.engineCounter = n.engineCounter;
    s.mixer.channelA = channelOf(n.channels[0]);
    s.mixer.channelB = channelOf(n.channels[1]);
    s.mixer.crossfader = n.crossfader;
    s.mixer.automation = enumOf(n.automation, AutomationState::running, AutomationState::idle);
    s.mixer.masterLevel = n.masterLevel;
    s.mixer.masterZone = meterZoneOf(n.masterLevel);
    s.output.kind = enumOf(n.outputKind, OutputKind::unknown, OutputKind::unknown);
    s.output.name = textOf(n.outputName);
    s.output.channels = n.outputChannels;
    s.output.deviceChannels = n.deviceChannels;
    // A negative latency is not copied, so the field keeps its initial value.
    if (n.latencyMs >= 0) s.output.latencyMs = n.latencyMs;
    s.output.deviceSampleRate = n.deviceSampleRate;
    s.output.bufferFrames = n.bufferFrames;
    s.cue = CueReading{n.cueOn[0] != 0, n.cueOn[1] != 0, n.cueMix};
    s.setRecording.state = enumOf(n.recordingState, SetRecordingState::stopping, SetRecordingState::idle);
    s.setRecording.recordedFrames = n.recordedFrames;
    // The path is set only when its first character is not the closing zero, so no recording path
    // is told apart from an empty one.
    if (n.recordingPath[0] != 0) s.setRecording.path = textOf(n.recordingPath);
    s.setRecording.roomLeftFrames = n.roomLeftFrames;
    s.setRecording.stopReason =
        enumOf(n.recordingStopReason, SetRecordingStopReason::writeFailed, SetRecordingStopReason::none);
    s.setRecording.droppedFrames = n.droppedFrames;
    // The ids arrive as one text with a line break between them. Without SkipEmptyParts an empty
    // text would give a list with one empty id instead of an empty list.
    s.jingles.playing = textOf(n.jinglesPlaying).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    s.jingles.fader = n.jingleFader;
    s.deckFeaturesAReading = featuresOf(n.decks[0]);
    s.deckFeaturesBReading = featuresOf(n.decks[1]);
    if (n.hasTransition) {
        TransitionReading t;
        t.state = enumOf(n.transitionState, TransitionState::finished, TransitionState::idle);
        t.abortReason =
            enumOf(n.transitionAbortReason, TransitionAbortReason::incomingStopped, TransitionAbortReason::none);
        t.generation = n.transitionGeneration;
        t.progress = n.transitionProgress;
        t.outgoing = deckOf(n.transitionOutgoing);
        t.incoming = deckOf(n.transitionIncoming);
        s.transitionReading = t;
    }
    return s;
}

// Frames cross to the library as plain integers, so -1 stands for a frame that was not given.
std::int64_t frameOrNone(const std::optional<std::int64_t>& frame) { return frame ? *frame : -1; }

}  // namespace

// Throws also when no application object exists, as there is then no main thread to compare with.
void assertMainIsolate() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        throw KivoStateError(QStringLiteral("Kivo engine ABI requires the main isolate"));
}

// One deck's effects as a thin front for the engine's commands. It keeps only a reference to the
// engine, which owns it through effects_, so it must not be used after the engine is gone.
class NativeKivoEngine::DeckEffects final : public KivoDeckEffects {
public:
    DeckEffects(NativeKivoEngine& engine, DeckId deck) : engine_(engine), deck_(deck) {}
    void setEffect(EffectKind kind, bool on) override {
        // Kind and switch share one index, with the switch in the lowest bit: kind 1 gives 3 for
        // on and 2 for off.
        engine_.deckCommand(KDJ_EFFECT, deck_, int(kind) * 2 + (on ? 1 : 0));
    }
    void holdRepeat() override { engine_.deckCommand(KDJ_HOLD_REPEAT, deck_); }
    void releaseRepeat() override { engine_.deckCommand(KDJ_RELEASE_REPEAT, deck_); }
    void clean() override { engine_.deckCommand(KDJ_CLEAN_EFFECTS, deck_); }
    void followUp() override { engine_.deckCommand(KDJ_FOLLOW_UP_EFFECTS, deck_); }
    QList<double> divisions() const override {
        return QList<double>(std::begin(kdjEffectDivisionBeats), std::end(kdjEffectDivisionBeats));
    }
    void setDivision(std::size_t slot, double beats) override {
        // Compared exactly, so beats has to be a value taken from divisions(), not one computed to
        // be close to it.
        const auto* found = std::find(std::begin(kdjEffectDivisionBeats), std::end(kdjEffectDivisionBeats), beats);
        // One the engine does not offer, or a slot without beats, is left as it is.
        if (found == std::end(kdjEffectDivisionBeats) || slot > kRepeatDivisionSlot || slot == std::size_t(EffectKind::reverb))
            return;
        // Packs slot and table index into one number: slot 1 with index 3 gives 11. This stays
        // unambiguous only while the table has at most eight entries.
        engine_.deckCommand(KDJ_EFFECT_DIVISION, deck_,
                            int(slot) * 8 + int(found - std::begin(kdjEffectDivisionBeats)));
    }

private:
    NativeKivoEngine& engine_;
    DeckId deck_;
};

// The thread is checked before the library is touched. Null bindings mean the shared ones from
// kivoDjEngineBindings.
NativeKivoEngine::NativeKivoEngine(std::shared_ptr<const KivoDjEngineBindings> bindings) {
    assertMainIsolate();
    bindings_ = bindings ? std::move(bindings) : kivoDjEngineBindings();
    handle_ = bindings_->create();
    // A constructor that throws gets no destructor call, and with a null handle there is nothing
    // to destroy.
    if (!handle_) throw KivoLibraryError("The Kivo DJ engine library gave no engine");
    for (DeckId deck : kBothDecks) effects_[deckIndex(deck)] = std::make_unique<DeckEffects>(*this, deck);
}

NativeKivoEngine::~NativeKivoEngine() {
    if (handle_) bindings_->destroy(handle_);
}

QCoro::Task<void> NativeKivoEngine::releaseImplementation() {
    assertMainIsolate();
    // The handle is emptied before it is destroyed, so a second release or the destructor finds
    // null and does not destroy it again.
    KdjEngine* handle = std::exchange(handle_, nullptr);
    if (handle) bindings_->destroy(handle);
    co_return;
}

// The thread comes first, so a call from the wrong thread is reported as that even when the engine
// is also disposed.
void NativeKivoEngine::enter() const {
    assertMainIsolate();
    throwIfDisposed();
}

// Gives back the library's raw answer; cueUp and armTransition interpret theirs, the other senders
// drop it. What index and value mean depends on the kind, and a deck of -1 goes with commands that
// concern no single deck.
std::int32_t NativeKivoEngine::command(KdjCommand kind, int deck, int index, double value) {
    enter();
    return bindings_->command(handle_, kind, deck, index, value);
}

KivoSnapshot NativeKivoEngine::readSnapshot() {
    enter();
    auto native = std::make_unique<KdjSnapshot>();
    // Zeroed first, so that fields the library leaves alone read as absent or empty: hasEffects,
    // hasFeatures and hasTransition as false, texts as "".
    std::memset(native.get(), 0, sizeof(KdjSnapshot));
    bindings_->snapshot(handle_, native.get());
    return snapshotOf(*native);
}

// The UTF-8 buffers are temporaries that live until the call returns, so the pointers are good
// only during it; the same goes for the other calls that pass text.
void NativeKivoEngine::note(const QString& code, const QString& detail) {
    enter();
    bindings_->note(handle_, code.toUtf8().constData(), detail.toUtf8().constData());
}

void NativeKivoEngine::play(DeckId deck) { deckCommand(KDJ_PLAY, deck); }
void NativeKivoEngine::pause(DeckId deck) { deckCommand(KDJ_PAUSE, deck); }
void NativeKivoEngine::cueDown(DeckId deck) { deckCommand(KDJ_CUE_DOWN, deck); }
// Only an answer of 1 counts as true; other numbers read as false.
bool NativeKivoEngine::cueUp(DeckId deck) { return deckCommand(KDJ_CUE_UP, deck) == 1; }
void NativeKivoEngine::scratchBegin(DeckId deck) { deckCommand(KDJ_SCRATCH_BEGIN, deck); }
void NativeKivoEngine::scratchEnd(DeckId deck) { deckCommand(KDJ_SCRATCH_END, deck); }

void NativeKivoEngine::scratchRate(DeckId deck, double rate) {
    // enter comes before the argument check here and in the position setters below, so a disposed
    // engine or a wrong thread is reported ahead of a bad value.
    enter();
    checkScratchRate(rate);
    deckCommand(KDJ_SCRATCH_RATE, deck, 0, rate);
}

void NativeKivoEngine::setJogMode(DeckId deck, JogMode mode) { deckCommand(KDJ_JOG_MODE, deck, int(mode)); }

// The frame has its own binding because command's index is an int, which is too narrow for a
// 64-bit frame. It is passed on unchecked.
void NativeKivoEngine::seek(DeckId deck, std::int64_t frame) {
    enter();
    bindings_->seek(handle_, deckIndex(deck), frame);
}

void NativeKivoEngine::setVolume(DeckId deck, double position) {
    enter();
    checkEnginePosition(position, 0, "position");
    deckCommand(KDJ_VOLUME, deck, 0, position);
}

void NativeKivoEngine::setCrossfader(double position) {
    enter();
    checkEnginePosition(position, 0, "position");
    command(KDJ_CROSSFADER, -1, 0, position);
}

void NativeKivoEngine::setGain(DeckId deck, double offsetPosition) {
    enter();
    checkEnginePosition(offsetPosition, -1, "position");
    deckCommand(KDJ_GAIN, deck, 0, offsetPosition);
}

void NativeKivoEngine::setEqBand(DeckId deck, EqBand band, double position) {
    enter();
    checkEnginePosition(position, -1, "position");
    deckCommand(KDJ_EQ_BAND, deck, int(band), position);
}

void NativeKivoEngine::setFilter(DeckId deck, double position) {
    enter();
    checkEnginePosition(position, -1, "position");
    deckCommand(KDJ_FILTER, deck, 0, position);
}

void NativeKivoEngine::setEqKill(DeckId deck, EqBand band, KillState state) {
    // Packed like the effects: band 2 gives 5 for kill on and 4 for off.
    deckCommand(KDJ_EQ_KILL, deck, int(band) * 2 + (state == KillState::on ? 1 : 0));
}

void NativeKivoEngine::setMasterFader(double position) {
    enter();
    // Clamped, where setVolume and setCrossfader check theirs; setCueMix and setJingleFader follow
    // this line too.
    command(KDJ_MASTER_FADER, -1, 0, clampedEnginePosition(position));
}

void NativeKivoEngine::setCueMix(double position) {
    enter();
    command(KDJ_CUE_MIX, -1, 0, clampedEnginePosition(position));
}

void NativeKivoEngine::setCue(DeckId deck, CueSwitch cueSwitch) {
    deckCommand(KDJ_CUE, deck, cueSwitch == CueSwitch::on ? 1 : 0);
}

JingleLoadOutcome NativeKivoEngine::loadJingle(const QString& id, const QString& path) {
    enter();
    std::int64_t frames = 0;
    // frames is filled by the library and read only for a loaded jingle. An unknown answer counts
    // as refusedFile, and refusals carry no length.
    const auto status = enumOf(bindings_->loadJingle(handle_, id.toUtf8().constData(), path.toUtf8().constData(), &frames),
                               JingleLoadStatus::refusedMemory, JingleLoadStatus::refusedFile);
    if (status == JingleLoadStatus::loaded) return JingleLoadOutcome::loaded(frames);
    return JingleLoadOutcome{status, std::nullopt};
}

void NativeKivoEngine::unloadJingle(const QString& id) {
    enter();
    bindings_->jingle(handle_, KDJ_JINGLE_UNLOAD, id.toUtf8().constData(), -1, -1);
}

void NativeKivoEngine::triggerJingle(const QString& id, std::optional<std::int64_t> startFrame,
                                     std::optional<std::int64_t> endFrame) {
    enter();
    // Either end may be missing on its own: a start of 4800 without an end is sent as 4800 and -1.
    bindings_->jingle(handle_, KDJ_JINGLE_TRIGGER, id.toUtf8().constData(), frameOrNone(startFrame),
                      frameOrNone(endFrame));
}

void NativeKivoEngine::stopJingle(const QString& id) {
    enter();
    bindings_->jingle(handle_, KDJ_JINGLE_STOP, id.toUtf8().constData(), -1, -1);
}

void NativeKivoEngine::setJingleFader(double position) {
    enter();
    command(KDJ_JINGLE_FADER, -1, 0, clampedEnginePosition(position));
}

QCoro::Task<SetRecordingStart> NativeKivoEngine::startSetRecording(const QString& folder, const QString& baseName) {
    enter();
    // Both strings are references, so they are used before the coroutine can suspend. A co_await
    // added above this call would need copies of them.
    const std::int32_t answer =
        bindings_->startRecording(handle_, folder.toUtf8().constData(), baseName.toUtf8().constData());
    co_return enumOf(answer, SetRecordingStart::nameTaken, SetRecordingStart::alreadyRecording);
}

void NativeKivoEngine::stopSetRecording() { command(KDJ_STOP_RECORDING); }

ArmOutcome NativeKivoEngine::armTransition(DeckId deck) {
    // An answer outside the enum reads as refusedBusy, so an unknown number is never taken for an
    // armed transition.
    const auto status = enumOf(deckCommand(KDJ_ARM_TRANSITION, deck), ArmStatus::refusedOnAir, ArmStatus::refusedBusy);
    return ArmOutcome{status, std::nullopt};
}

void NativeKivoEngine::cancelTransition() { command(KDJ_CANCEL_TRANSITION); }
void NativeKivoEngine::startOutput() { command(KDJ_START_OUTPUT); }
void NativeKivoEngine::stopOutput() { command(KDJ_STOP_OUTPUT); }

QCoro::Task<OutputMapOutcome> NativeKivoEngine::setOutputMap(KivoOutputMap map) {
    enter();
    // Checked whatever the map's mode, and before the library sees the map: master 1 with cue 1 is
    // refused here, 1 with 3 goes on.
    if (map.masterPair() == map.cuePair()) co_return OutputMapOutcome::refusedSamePair;
    const KdjOutputMapUpdate update{std::int32_t(map.mode()), std::int32_t(map.splitSide()), map.masterPair(),
                                    map.cuePair()};
    co_return enumOf(bindings_->setOutputMap(handle_, &update), OutputMapOutcome::refusedSamePair,
                     OutputMapOutcome::refusedDevice);
}

// The switch travels as the index; -1 says that no deck is meant.
void NativeKivoEngine::setLiveVoiceActive(bool active) { command(KDJ_LIVE_VOICE_ACTIVE, -1, active ? 1 : 0); }

void NativeKivoEngine::pushLiveVoice(const QVector<float>& samples) {
    enter();
    // The length counts single float values, not frames, and the pointer is valid only during the
    // call.
    bindings_->pushVoice(handle_, samples.constData(), std::int32_t(samples.size()));
}

TrackLoadStart NativeKivoEngine::loadTrack(DeckId deck, const QString& path) {
    enter();
    const std::int32_t answer = bindings_->loadTrack(handle_, deckIndex(deck), path.toUtf8().constData());
    if (answer == KDJ_LOAD_STARTED) return TrackLoadStart::started;
    // Anything but started or busy counts as refused, including answers this code does not know.
    return answer == KDJ_LOAD_BUSY ? TrackLoadStart::busy : TrackLoadStart::refused;
}

void NativeKivoEngine::setTrackTempo(DeckId deck, double bpm, double firstBeatSeconds) {
    // Sent as two commands, tempo first. 128 BPM with a first beat at 0.35 sends 128 and 0.35; 0
    // BPM with the same beat sends 0 and 0, and a negative first beat also becomes 0.
    deckCommand(KDJ_TRACK_TEMPO, deck, 0, bpm);
    // A grid without a tempo has no beats to place.
    deckCommand(KDJ_TRACK_FIRST_BEAT, deck, 0, bpm > 0 && firstBeatSeconds > 0 ? firstBeatSeconds : 0);
}

QList<double> NativeKivoEngine::loopBeats(DeckId deck) {
    enter();
    constexpr std::int32_t kCapacity = 16;
    double beats[kCapacity] = {};
    const std::int32_t count = bindings_->loopBeats(handle_, deckIndex(deck), beats, kCapacity);
    QList<double> result;
    // The count is held between 0 and the capacity, so an answer of 20 reads the 16 values there
    // is room for, and -1 gives an empty list.
    for (std::int32_t i = 0; i < std::clamp(count, 0, kCapacity); ++i) result.append(beats[i]);
    return result;
}

void NativeKivoEngine::setLoopLength(DeckId deck, int index) { deckCommand(KDJ_LOOP_LENGTH, deck, index); }
void NativeKivoEngine::toggleLoop(DeckId deck) { deckCommand(KDJ_TOGGLE_LOOP, deck); }
void NativeKivoEngine::setSync(DeckId deck, bool on) { deckCommand(KDJ_SYNC, deck, on ? 1 : 0); }

void NativeKivoEngine::setTempo(DeckId deck, double tempo) {
    // Written as a negated range so that NaN is refused too; tempo < slowest || tempo > fastest
    // would let it through.
    if (!(tempo >= KDJ_SLOWEST_TEMPO && tempo <= KDJ_FASTEST_TEMPO))
        throw KivoArgumentError(QStringLiteral("tempo"), tempo, QStringLiteral("must be a factor from 0.5 to 2"));
    deckCommand(KDJ_TEMPO, deck, 0, tempo);
}

// The reference points to an object the engine owns. enter runs here at the lookup, so keeping the
// reference does not repeat the check.
KivoDeckEffects& NativeKivoEngine::effects(DeckId deck) {
    enter();
    return *effects_[deckIndex(deck)];
}

// Returns nothing; the panic phase is read from the snapshot.
void NativeKivoEngine::onPanicTap() { command(KDJ_PANIC_TAP); }

}  // namespace quorvalen
