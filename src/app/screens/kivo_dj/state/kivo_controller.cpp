/*
 * Turns engine snapshots and the readings of mixer, output, recording and libraries into the view
 * values the desk's widgets watch, and passes the user's actions on. While attached, a ticker
 * calls onFrame(), which stores one snapshot and publishes from it; between frames, change signals
 * republish single parts from that stored snapshot or from their own source. Starting playback
 * goes through the gate, while most other actions go directly to the engine or the mixer reading.
 * The constructor fills the first views, and dispose() stops every source before it closes the
 * values.
 */
#include "screens/kivo_dj/state/kivo_controller.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <cmath>

#include "core/async/detach.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/gated_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/deck_tempo_key.h"
#include "screens/kivo_dj/state/mixer_controller.h"
#include "screens/kivo_dj/widgets/kivo_limiter_activity.h"

namespace quorvalen {

namespace {

KivoMeterZone meterZoneFor(MeterZone zone) {
    switch (zone) {
        case MeterZone::green: return KivoMeterZone::green;
        case MeterZone::yellow: return KivoMeterZone::yellow;
        case MeterZone::red: return KivoMeterZone::red;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a zone that was added but not handled.
    return KivoMeterZone::green;
}

// NaN has to be stopped before a clamp: every comparison with it is false, so std::clamp would
// hand it through unchanged. Infinities need no check, as they clamp to an end of the range.
void requireNumber(double position) {
    if (std::isnan(position)) throw KivoArgumentError(QStringLiteral("position"), position, QStringLiteral("is not a number"));
}

}  // namespace

KivoController::KivoController(KivoBatteryWarning* batteryWarning, GatedKivoEngine& gated,
                               std::optional<QFuture<std::shared_ptr<JingleLibrary>>> jingles, MusicLibrary& library,
                               MixerControllerReading& mixerReading, KivoOutputReadingAdapter& outputReading,
                               KivoPreviousSessionReading& previousSession, SnapshotSetRecordingReading& setRecording,
                               Scheduler& scheduler)
    : batteryWarning_(batteryWarning),
      gated_(gated),
      library_(library),
      mixerReading_(mixerReading),
      outputReading_(outputReading),
      previousSession_(previousSession),
      setRecording_(setRecording),
      scheduler_(scheduler) {
    outputKey_ = outputReading_.addListener([this] { publishPositions(); });
    // The counter makes trackOn() look its track up again after a library change, even when the
    // deck itself has not changed.
    connections_.append(connect(&library_, &MusicLibrary::changed, this, [this] { ++libraryRevision_; }));
    connections_.append(connect(&mixerReading_, &MixerControllerReading::changed, this, [this] { publishMixer(); }));
    publishMixer();
    // Must exist before the first publishTopBar(), which reads it without a null check.
    limiterActivity_ = std::make_unique<KivoLimiterActivity>(limiter, scheduler_);
    connections_.append(connect(limiterActivity_.get(), &KivoLimiterActivity::changed, this, [this] { publishTopBar(); }));
    connections_.append(connect(&setRecording_, &SetRecordingReading::changed, this, [this] { publishTopBar(); }));
    publishTopBar();
    // Qualified, because the member detach() would otherwise hide the free function.
    if (jingles) quorvalen::detach(awaitJingles(*jingles), "kivo_controller");
}

KivoController::~KivoController() { dispose(); }

QCoro::Task<void> KivoController::awaitJingles(QFuture<std::shared_ptr<JingleLibrary>> pending) {
    // The controller may be destroyed while the library is still loading. self turns null then,
    // and it has to be tested before disposed_ or any other member is read.
    QPointer<KivoController> self(this);
    std::shared_ptr<JingleLibrary> arrived;
    try {
        arrived = co_await pending;
    } catch (...) {
        // The jingles part reports its own failure; the desk goes on without pads.
        co_return;
    }
    if (!self || disposed_ || !arrived) co_return;
    jingleLibrary_ = std::move(arrived);
    connections_.append(connect(jingleLibrary_.get(), &JingleLibrary::changed, this, [this] { publishJingles(); }));
    publishJingles();
}

void KivoController::attach() {
    if (disposed_) throw KivoStateError(QStringLiteral("KivoController used after dispose"));
    // Cancels an earlier ticker, so attaching twice still gives one onFrame() per period.
    detach();
    ticker_ = scheduler_.repeating(kFramePeriod, [this] { onFrame(); });
}

void KivoController::detach() { ticker_.cancel(); }

// Playback may be refused or need a confirmation, so the gate's outcome goes back to the caller;
// pause() needs no such answer and goes straight to the engine.
QCoro::Task<SoundGateOutcome> KivoController::play(DeckId deck) { return gated_.play(deck); }

void KivoController::pause(DeckId deck) { gated_.engine().pause(deck); }

QCoro::Task<SoundGateOutcome> KivoController::cueDown(DeckId deck) { return gated_.cueDown(deck); }

void KivoController::cueUp(DeckId deck) { gated_.cueUp(deck); }

void KivoController::sync(DeckId deck) {
    KivoEngine& engine = gated_.engine();
    // Reads a fresh snapshot instead of the shown view, so the switch flips the engine's present
    // state and not one that may be a frame old.
    const KivoSnapshot snapshot = engine.readSnapshot();
    // An engine without deck features has no sync to switch.
    if (!snapshot.hasDeckFeatures(deck)) return;
    engine.setSync(deck, !snapshot.deckFeatures(deck).synced);
}

void KivoController::setVolume(DeckId deck, double position) { mixerReading_.setVolume(deck, position); }

void KivoController::setCrossfader(double position) { mixerReading_.setCrossfader(position); }

void KivoController::setMasterFader(double position) {
    requireNumber(position);
    // Out-of-range positions are pulled to the nearest end: 1.3 becomes 1.0 and -0.2 becomes 0.0.
    gated_.engine().setMasterFader(std::clamp(position, 0.0, 1.0));
}

void KivoController::lowerMasterToInitial() {
    // Does nothing until a frame has brought a master reading.
    if (const auto& reading = master.value()) setMasterFader(reading->initialPosition);
}

// Prefers the decks that were playing at the last frame. With none playing it names one loaded
// deck, A before B: two stopped decks with tracks give only A. The answer is as old as the last
// onFrame().
QList<DeckId> KivoController::decksToResume() const {
    if (!decksThatPlay_.isEmpty()) return decksThatPlay_;
    if (deckA.value().hasTrack) return {DeckId::a};
    if (deckB.value().hasTrack) return {DeckId::b};
    return {};
}

// A pad works as a toggle. The result is empty when the jingles have not arrived, when the pad
// number is out of range, and when the tap stopped a jingle that was playing; otherwise it is the
// trigger's outcome.
QCoro::Task<std::optional<JingleTriggerOutcome>> KivoController::playJingle(int pad) {
    if (!jingleLibrary_ || pad < 0 || pad >= int(kJingleButtons.size())) co_return std::nullopt;
    // This local share keeps the library alive across the wait below, even if the controller goes
    // away.
    std::shared_ptr<JingleLibrary> library = jingleLibrary_;
    const JingleButton button = kJingleButtons[std::size_t(pad)];
    const QString id = library->snapshot().buttons().of(button);
    for (const JingleButtonView& view : library->buttonViews()) {
        if (view.button != button || !view.playing) continue;
        library->stopJingle(id);
        co_return std::nullopt;
    }
    co_return co_await library->triggerJingle(id);
}

void KivoController::panicTap() { gated_.engine().panicTap(); }

// Fills only what the snapshot knows; publishPositions() adds title, tempo and key. A deck counts
// as loaded when its track length is above 0.
KivoDeckView KivoController::deckViewOf(const KivoSnapshot& snapshot, DeckId deck) {
    const DeckSnapshot& d = snapshot.deck(deck);
    KivoDeckView view;
    view.state = d.state;
    view.atCuePoint = d.positionFrames == 0;
    view.playable = true;
    view.hasTrack = d.lengthFrames > 0;
    // Frames become microseconds: half of kKivoSampleRate remaining gives 500000. An empty deck
    // keeps the view's default.
    if (view.hasTrack)
        view.remaining = std::chrono::microseconds(
            std::llround(double(d.remainingFrames) * 1'000'000.0 / kKivoSampleRate));
    if (snapshot.hasDeckFeatures(deck)) {
        const DeckFeaturesReading& features = snapshot.deckFeatures(deck);
        view.syncOn = features.synced;
        view.tempoTrend = features.trend;
    }
    return view;
}

void KivoController::onFrame() {
    const KivoSnapshot snapshot = gated_.engine().readSnapshot();
    // The snapshot and the panic phase are stored before anything is published, because the
    // publish methods read them from the members.
    lastSnapshot_ = snapshot;
    panicPhase_ = snapshot.panicPhase;
    decksThatPlay_.clear();
    for (DeckId id : kBothDecks)
        if (snapshot.deck(id).state == DeckState::playing) decksThatPlay_.append(id);
    master.setValue(snapshot.master);
    publishPositions();
    publishWaves();
    // Set before publishTopBar(), so the limiter activity has the new value when the top bar reads
    // it.
    limiter.set(snapshot.limiter);
    publishTopBar();
}

// Called for each frame and also when the output reading changes, so the waves can move between
// frames. Before the first frame there is no snapshot and nothing is published.
void KivoController::publishPositions() {
    if (disposed_ || !lastSnapshot_) return;
    const KivoSnapshot& s = *lastSnapshot_;
    const KivoOutputReadingValues& heard = outputReading_.value();
    const auto positionOf = [&s](DeckId deck, double heardFrames) {
        const DeckSnapshot& d = s.deck(deck);
        // A heard position past the end of the track cannot belong to it, so the engine's position
        // is used. With a length of 300000, heard 500000 and position 120000 the result is 120000;
        // a heard position equal to the length is kept.
        return heardFrames > double(d.lengthFrames) ? double(d.positionFrames) : heardFrames;
    };
    const double a = positionOf(DeckId::a, heard.heardA);
    const double b = positionOf(DeckId::b, heard.heardB);
    const auto viewOf = [&](DeckId deck) {
        KivoDeckView view = deckViewOf(s, deck);
        view.title = library_.titleOn(deck, s.deck(deck));
        // Tempo and key are looked up only for a loaded deck, so an empty one shows neither.
        if (view.hasTrack) {
            const std::optional<DeckFeaturesReading> features =
                s.hasDeckFeatures(deck) ? std::optional(s.deckFeatures(deck)) : std::nullopt;
            const DeckTempoKey shown = deckTempoKeyOf(features, trackOn(deck, s.deck(deck)));
            view.bpm = shown.bpm;
            view.key = shown.key;
        }
        return view;
    };
    deckA.setValue(viewOf(DeckId::a));
    deckB.setValue(viewOf(DeckId::b));
    // Wave positions are in seconds: frames divided by the sample rate.
    wavePositions.setValue(KivoWavePositions{a / kKivoSampleRate, b / kKivoSampleRate});
}

// Remembers the library's answer per deck and asks again only when the track generation, the deck
// state or the library revision differs, since this runs on every frame. The reference points into
// waveforms_, so a later lookup for the same deck can change what it shows.
const std::optional<MusicTrack>& KivoController::trackOn(DeckId deck, const DeckSnapshot& now) {
    DeckTrackSeen& seen = waveforms_[deck];
    if (seen.generation != now.trackGeneration || seen.state != now.state || seen.libraryRevision != libraryRevision_) {
        seen.generation = now.trackGeneration;
        seen.state = now.state;
        seen.libraryRevision = libraryRevision_;
        seen.track = library_.trackOn(deck, now);
    }
    return seen.track;
}

KivoDeckWave KivoController::deckWaveOf(DeckId deck, const DeckSnapshot& now) {
    const std::optional<MusicTrack>& track = trackOn(deck, now);
    // trackOn() has already made this entry, so the lookup adds nothing and the track reference
    // above stays valid.
    DeckTrackSeen& seen = waveforms_[deck];
    const QString path = track ? track->path : QString();
    const std::uint32_t version = track ? track->analysisVersion : 0;
    // The wave file is read once per track and analysis.
    if (path != seen.wavePath || version != seen.waveVersion) {
        // Path and version are stored before the read, so a track whose wave is missing is not
        // tried again on each frame. A new analysis version brings a new read.
        seen.wavePath = path;
        seen.waveVersion = version;
        // Version 0 is treated as not analysed, and the library is not asked for a wave.
        seen.waveform = track && version != 0 ? library_.waveformOf(path) : std::nullopt;
        // A wave without peaks is dropped, so it looks the same as no wave to the widgets.
        if (seen.waveform && seen.waveform->peaks.isEmpty()) seen.waveform.reset();
    }
    if (!seen.waveform) return {};
    return KivoDeckWave{seen.waveform, int(seen.waveform->peaks.size())};
}

void KivoController::publishWaves() {
    if (disposed_ || !lastSnapshot_) return;
    const KivoSnapshot& s = *lastSnapshot_;
    waves.setValue(KivoWaveView{deckWaveOf(DeckId::a, s.deckA), deckWaveOf(DeckId::b, s.deckB)});
}

void KivoController::publishMixer() {
    if (disposed_) return;
    const MixerControllerReading& r = mixerReading_;
    // The mixer reading has a single master meter, so the left and right master bars show the same
    // value.
    const KivoMeterView masterMeter{r.masterMeterPosition(), meterZoneFor(r.masterMeterZone())};
    KivoMixerView view;
    view.volumeA = r.volumePosition(DeckId::a);
    view.volumeB = r.volumePosition(DeckId::b);
    view.crossfader = r.crossfaderPosition();
    view.meterA = KivoMeterView{r.meterPosition(DeckId::a), meterZoneFor(r.meterZone(DeckId::a))};
    view.meterB = KivoMeterView{r.meterPosition(DeckId::b), meterZoneFor(r.meterZone(DeckId::b))};
    view.masterLeft = masterMeter;
    view.masterRight = masterMeter;
    mixer.setValue(view);
    meterZones.setValue(KivoMeterZones{r.redFrom(), r.yellowFrom()});
}

void KivoController::publishTopBar() {
    if (disposed_) return;
    const SetRecordingValue& recording = setRecording_.value();
    KivoTopBarView view;
    // The limiter's light and reduction come from the activity object, not from the raw limiter
    // value, which is why its own change signal also republishes the bar.
    view.limiterLit = limiterActivity_->amberLit();
    view.limiterReduction = limiterActivity_->reductionFraction();
    view.panicForm = panicPhase_ == PanicPhase::fading  ? KivoPanicForm::fading
                     : panicPhase_ == PanicPhase::silent ? KivoPanicForm::silent
                                                         : KivoPanicForm::usual;
    view.recordingElapsed = recording.elapsed;
    view.roomLeft = recording.roomLeft;
    view.recordingStop = kivoRecordingStopOf(recording.lastFault);
    topBar.setValue(view);
}

// Runs once when the library arrives and again after each of its changes; the pads appear in the
// order of buttonViews().
void KivoController::publishJingles() {
    if (disposed_ || !jingleLibrary_) return;
    KivoBottomRowView view;
    for (const JingleButtonView& b : jingleLibrary_->buttonViews())
        view.jingles.append(KivoJingleView{b.name, b.icon, b.colour, b.playing, b.durationSeconds});
    bottomRow.setValue(view);
}

void KivoController::dispose() {
    if (disposed_) return;
    // onFrame() does not look at disposed_, so the ticker has to be stopped first.
    detach();
    // Set before the rest is taken down: the publish methods return early from here on, and a
    // second call, such as the destructor's after an explicit dispose(), does nothing.
    disposed_ = true;
    for (const auto& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    // The output reading is not owned here, and its listener captures this, so it must be removed
    // before the controller goes.
    outputReading_.removeListener(outputKey_);
    // The activity watches limiter, so it is shut down before that value is silenced below.
    if (limiterActivity_) limiterActivity_->dispose();
    deckA.dispose();
    deckB.dispose();
    mixer.dispose();
    topBar.dispose();
    bottomRow.dispose();
    waves.dispose();
    wavePositions.dispose();
    limiter.blockSignals(true);
    master.dispose();
    meterZones.dispose();
}

}  // namespace quorvalen
