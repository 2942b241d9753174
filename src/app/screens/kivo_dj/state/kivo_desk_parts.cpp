/*
 * Builds the parts of the desk that stand between the engine and the screens' controllers.
 * Commands go from a controller straight to the engine or the gated engine, while state comes back
 * as snapshots from one stream, which the parts copy into holders the controllers were built over.
 * Holders that mirror the engine start from a direct read, so they have a value before the stream
 * first delivers. Teardown runs the other way: a part ends its stream subscription before it
 * disposes the controllers and holders that the subscription feeds.
 */
#include "screens/kivo_dj/state/kivo_desk_parts.h"

#include <algorithm>
#include <cmath>

#include <QCoro/QCoroFuture>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/gated_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_dj_engine_abi.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

namespace {

// A context whose deletion ends a stream subscription.
std::unique_ptr<QObject> follow(KivoSnapshotStream& stream, std::function<void(const KivoSnapshot&)> onSnapshot) {
    auto context = std::make_unique<QObject>();
    stream.listen(context.get(), std::move(onSnapshot));
    return context;
}

}  // namespace

KivoFollowedSnapshot::KivoFollowedSnapshot(KivoEngine& engine, KivoSnapshotStream& stream)
    : holder_(engine.readSnapshot()) {
    subscription_ = follow(stream, [this](const KivoSnapshot& snapshot) { holder_.setValue(snapshot); });
}

KivoFollowedSnapshot::~KivoFollowedSnapshot() { stopFollowing(); }

void KivoFollowedSnapshot::stopFollowing() { subscription_.reset(); }

KivoOutputPresentationPart::KivoOutputPresentationPart(const HeardPositionFactory& heardPosition,
                                                       std::shared_ptr<KivoSnapshotStream> stream, KivoOutputs& outputs)
    : outputs_(outputs) {
    // The build outlives this constructor, so it takes the factory by value and shares the stream;
    // a reference to the caller's factory could dangle once the coroutine suspends.
    detach(build(heardPosition, std::move(stream)), "kivo_output_presentation");
}

KivoOutputPresentationPart::~KivoOutputPresentationPart() = default;

QCoro::Task<void> KivoOutputPresentationPart::build(HeardPositionFactory factory,
                                                    std::shared_ptr<KivoSnapshotStream> stream) {
    try {
        heard_ = co_await factory(std::move(stream));
        // The adapter is in place before the heard positions start, and ready completes last, so
        // whoever waits for it finds a reading that is not null.
        adapter_ = std::make_unique<KivoOutputReadingAdapter>(heard_->reading(), outputs_.outputService().state());
        heard_->start();
        ready_.complete();
    } catch (...) {
        // A failure in any step reaches those waiting on ready() instead of ending in the detached
        // task.
        ready_.fail(std::current_exception());
    }
}

QCoro::Task<void> KivoOutputPresentationPart::closeOnce() {
    // The adapter was built over the reading of the heard positions, so it is disposed before
    // them. Either is null if the build has not got that far.
    if (adapter_) adapter_->dispose();
    if (heard_) heard_->dispose();
    co_return;
}

KivoMixerPart::KivoMixerPart(KivoEngine& engine, KivoSnapshotStream& stream) : holder_(engine.readSnapshot().mixer) {
    controller_ = std::make_unique<MixerController>(engine, holder_);
    reading_ = std::make_unique<MixerControllerReading>(*controller_, holder_);
    subscription_ = follow(stream, [this](const KivoSnapshot& snapshot) { holder_.setValue(snapshot.mixer); });
}

KivoMixerPart::~KivoMixerPart() { dispose(); }

// Ending the subscription first keeps a late snapshot from writing into the disposed holder. The
// destructor calls this again after an explicit dispose, so these steps have to bear a second run.
void KivoMixerPart::dispose() {
    subscription_.reset();
    reading_->dispose();
    holder_.dispose();
}

KivoDeckFeaturesPart::KivoDeckFeaturesPart(ActiveOutputWatch watch, KivoEngine& engine, GatedKivoEngine& gated,
                                           KivoSnapshotStream& stream)
    : watch_(std::move(watch)), engine_(engine), gated_(gated), followed_(engine, stream) {}

KivoDeckFeaturesPart::~KivoDeckFeaturesPart() = default;

ScratchController& KivoDeckFeaturesPart::scratch(DeckId deck) {
    // Indexing inserts a null entry on first use, which the next line fills. Entries are not
    // replaced later and a map keeps its nodes in place, so the returned reference lasts as long
    // as the part.
    auto& made = scratches_[deck];
    if (!made) made = std::make_unique<ScratchController>(deck, gated_, watch_);
    return *made;
}

DeckSeekController& KivoDeckFeaturesPart::seek(DeckId deck) {
    auto& made = seeks_[deck];
    if (!made) {
        // Asking for the seek controller also makes the deck's scratch controller. The raw pointer
        // stays valid because the scratch map is declared before the seek map and is therefore
        // destroyed after it.
        ScratchController* scratchOfDeck = &scratch(deck);
        made = std::make_unique<DeckSeekController>(deck, engine_, followed_.holder(), *scratchOfDeck,
                                                    [scratchOfDeck] { return scratchOfDeck->armed(); });
    }
    return *made;
}

void KivoDeckFeaturesPart::toggleSync(DeckId deck) {
    // Read from the engine rather than the followed holder, which may lag behind it and would then
    // make a quick second toggle repeat the first.
    const bool on = engine_.readSnapshot().deckFeatures(deck).synced;
    engine_.setSync(deck, !on);
}

void KivoDeckFeaturesPart::setTempo(DeckId deck, double tempo) { engine_.setTempo(deck, tempo); }

std::optional<DeckFeaturesReading> KivoTempoPart::reading(DeckId deck) const {
    const KivoSnapshot& snapshot = features_.snapshots().value();
    if (!snapshot.hasDeckFeatures(deck)) return std::nullopt;
    return snapshot.deckFeatures(deck);
}

DeckTempoKey KivoTempoPart::tempoKey(DeckId deck) const {
    return deckTempoKeyOf(reading(deck), library_.trackOn(deck, features_.snapshots().value().deck(deck)));
}

std::optional<double> KivoTempoPart::tempoFactor(DeckId deck) const {
    const std::optional<DeckFeaturesReading> features = reading(deck);
    const std::optional<MusicTrack> track = library_.trackOn(deck, features_.snapshots().value().deck(deck));
    // The comparison also rejects zero and negative tempos, so the division below gives a finite,
    // positive factor: 126 over a track of 120 gives 1.05.
    if (!features || !track || !std::isfinite(features->bpm) || !(features->bpm > 0) || !std::isfinite(track->bpm) ||
        !(track->bpm > 0))
        return std::nullopt;
    return features->bpm / track->bpm;
}

double KivoTempoPart::steppedTempo(double factor, int direction) {
    // A factor a hair off a step (from the BPM round trip) counts as on it.
    constexpr double kSlack = 1e-6;
    const double steps = factor / kTempoStep;
    // The slack is added going up and subtracted going down, so a factor on a step moves a whole
    // step: 1.05 is step 210 and goes to 1.055 or 1.045. Between steps it moves to the nearest one
    // on that side: 1.052 is 210.4 and goes to 1.055 or 1.05. A direction of 0 counts as down.
    const double next = direction > 0 ? std::floor(steps + kSlack) + 1 : std::ceil(steps - kSlack) - 1;
    return std::clamp(next * kTempoStep, KDJ_SLOWEST_TEMPO, KDJ_FASTEST_TEMPO);
}

void KivoTempoPart::stepTempo(DeckId deck, int direction) {
    const std::optional<double> factor = tempoFactor(deck);
    // The factor comes from the followed snapshot, so two steps taken before a new one arrives ask
    // for the same tempo.
    if (factor) setTempo(deck, steppedTempo(*factor, direction));
}

void KivoTempoPart::resetTempo(DeckId deck) {
    if (tempoFactor(deck)) setTempo(deck, 1);
}

DeckControlsController& KivoDeckFeaturesPart::loop(DeckId deck) {
    auto& made = loops_[deck];
    if (!made) made = std::make_unique<DeckControlsController>(deck, engine_, followed_.holder());
    return *made;
}

void KivoDeckFeaturesPart::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // No snapshot may reach the controllers while they are disposed; the holder goes last because
    // they were built over it.
    followed_.stopFollowing();
    for (auto& [deck, scratch] : scratches_) scratch->dispose();
    for (auto& [deck, controls] : loops_) controls->dispose();
    followed_.holder().dispose();
}

KivoActivitiesPart::KivoActivitiesPart(KivoSnapshotStream& stream, KivoOutputs& outputs) : outputs_(outputs) {
    reading_ = std::make_unique<SnapshotSetRecordingReading>(stream);
    QObject::connect(reading_.get(), &SetRecordingReading::changed, reading_.get(),
                     [this] { recordingShown_.setValue(reading_->value().isRecording); });
    recordingActivity_ = std::make_shared<KivoSoundActivity>(
        KivoSoundActivity{KivoSoundActivityKind::setRecording, [this] { return reading_->value().isRecording; }});
    // The activity reads a plain flag on demand, which the subscription below refreshes with each
    // snapshot.
    jingleActivity_ = std::make_shared<KivoSoundActivity>(
        KivoSoundActivity{KivoSoundActivityKind::soundPlaying, [this] { return jingleSounds_; }});
    outputs_.audioSession().registerActivity(recordingActivity_);
    outputs_.audioSession().registerActivity(jingleActivity_);
    subscription_ =
        follow(stream, [this](const KivoSnapshot& snapshot) { jingleSounds_ = !snapshot.jingles.playing.isEmpty(); });
}

KivoActivitiesPart::~KivoActivitiesPart() { dispose(); }

void KivoActivitiesPart::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Both activities call back into this object, so the audio session has to let go of them
    // before the reading they ask is disposed.
    outputs_.audioSession().unregisterActivity(recordingActivity_);
    outputs_.audioSession().unregisterActivity(jingleActivity_);
    subscription_.reset();
    // Cuts the handler that writes the shown flag, so a change signalled during disposal cannot
    // reach it.
    QObject::disconnect(reading_.get(), nullptr, nullptr, nullptr);
    reading_->dispose();
    recordingShown_.dispose();
}

KivoTransitionPart::KivoTransitionPart(GatedKivoEngine& gated, AutoTransitionController::LoadHook nextTrack,
                                       KivoSnapshotStream& stream, Scheduler& scheduler)
    : gated_(gated), nextTrack_(std::move(nextTrack)), stream_(stream), scheduler_(scheduler) {}

KivoTransitionPart::~KivoTransitionPart() = default;

AutoTransitionController& KivoTransitionPart::controller() {
    if (!controller_) controller_ = std::make_unique<AutoTransitionController>(gated_, nextTrack_, stream_, scheduler_);
    return *controller_;
}

void KivoTransitionPart::dispose() {
    // A controller nobody asked for is not created just to be disposed.
    if (controller_) controller_->dispose();
}

KivoEffectsPart::KivoEffectsPart(KivoEngine& engine, KivoSnapshotStream& stream)
    : followed_(engine, stream), controller_(std::make_unique<EffectsController>(engine, followed_.holder())) {}

KivoEffectsPart::~KivoEffectsPart() { controller_.reset(); }

void KivoEffectsPart::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The controller is disposed but not destroyed here, so references handed out earlier stay
    // valid until the part itself goes.
    followed_.stopFollowing();
    controller_->dispose();
}

}  // namespace quorvalen
