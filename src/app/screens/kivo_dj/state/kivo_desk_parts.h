#pragma once

#include <QFuture>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/deck/auto_transition_controller.h"
#include "screens/kivo_dj/deck/deck_controls_controller.h"
#include "screens/kivo_dj/deck/deck_seek_controller.h"
#include "screens/kivo_dj/deck/scratch_controller.h"
#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/heard_position.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/services/kivo_sound_activity.h"
#include "screens/kivo_dj/state/deck_tempo_key.h"
#include "screens/kivo_dj/state/kivo_host_part.h"
#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen {

class GatedKivoEngine;
class KivoAnalysisPart;
class KivoEngine;
class KivoOutputs;
class KivoSnapshotStream;
class MusicAnalyzer;
class MusicLibrary;

// The latest whole snapshot, from one read at construction and then from the stream.
class KivoFollowedSnapshot {
public:
    KivoFollowedSnapshot(KivoEngine& engine, KivoSnapshotStream& stream);
    ~KivoFollowedSnapshot();
    ListenableValue<KivoSnapshot>& holder() { return holder_; }
    void stopFollowing();

private:
    ListenableValue<KivoSnapshot> holder_;
    std::unique_ptr<QObject> subscription_;
};

// The output reading the desk controller and the home screen use, over the heard positions.
class KivoOutputPresentationPart : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoOutputPresentationPart"; }
    using HeardPositionFactory =
        std::function<QCoro::Task<std::unique_ptr<HeardPosition>>(std::shared_ptr<KivoSnapshotStream>)>;

    KivoOutputPresentationPart(const HeardPositionFactory& heardPosition, std::shared_ptr<KivoSnapshotStream> stream,
                               KivoOutputs& outputs);
    ~KivoOutputPresentationPart() override;
    QFuture<void> ready() override { return ready_.future(); }
    // Null until ready.
    KivoOutputReadingAdapter* reading() const { return adapter_.get(); }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> build(HeardPositionFactory factory, std::shared_ptr<KivoSnapshotStream> stream);

    KivoOutputs& outputs_;
    std::unique_ptr<HeardPosition> heard_;
    std::unique_ptr<KivoOutputReadingAdapter> adapter_;
    SharedCompletion<void> ready_;
};

// The mixer commands and the mixer reading the screens listen to.
class KivoMixerPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoMixerPart"; }
    KivoMixerPart(KivoEngine& engine, KivoSnapshotStream& stream);
    ~KivoMixerPart() override;
    MixerController& controller() { return *controller_; }
    MixerControllerReading& reading() { return *reading_; }
    ListenableValue<MixerReading>& mixerReading() { return holder_; }
    void dispose() override;

private:
    ListenableValue<MixerReading> holder_;
    std::unique_ptr<MixerController> controller_;
    std::unique_ptr<MixerControllerReading> reading_;
    std::unique_ptr<QObject> subscription_;
};

// The per-deck seek, scratch and loop controllers, each made on first use.
class KivoDeckFeaturesPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoDeckFeaturesPart"; }
    KivoDeckFeaturesPart(ActiveOutputWatch watch, KivoEngine& engine, GatedKivoEngine& gated, KivoSnapshotStream& stream);
    ~KivoDeckFeaturesPart() override;

    DeckSeekController& seek(DeckId deck);
    ScratchController& scratch(DeckId deck);
    DeckControlsController& loop(DeckId deck);
    ListenableValue<KivoSnapshot>& snapshots() { return followed_.holder(); }
    // Switches the deck's sync from its state in a fresh snapshot.
    void toggleSync(DeckId deck);
    // The deck's playing tempo as a factor of its track's own.
    void setTempo(DeckId deck, double tempo);
    void dispose() override;

private:
    ActiveOutputWatch watch_;
    KivoEngine& engine_;
    GatedKivoEngine& gated_;
    KivoFollowedSnapshot followed_;
    std::map<DeckId, std::unique_ptr<ScratchController>> scratches_;
    std::map<DeckId, std::unique_ptr<DeckSeekController>> seeks_;
    std::map<DeckId, std::unique_ptr<DeckControlsController>> loops_;
    bool disposed_ = false;
};

// What the desk shows of the set recording, and the two sound activities of the audio session.
class KivoActivitiesPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoActivitiesPart"; }
    KivoActivitiesPart(KivoSnapshotStream& stream, KivoOutputs& outputs);
    ~KivoActivitiesPart() override;
    SnapshotSetRecordingReading& reading() { return *reading_; }
    // Mirrors the reading's recording flag.
    ListenableValue<bool>& recordingShown() { return recordingShown_; }
    void dispose() override;

private:
    KivoOutputs& outputs_;
    std::unique_ptr<SnapshotSetRecordingReading> reading_;
    ListenableValue<bool> recordingShown_{false};
    KivoSoundActivityHandle recordingActivity_;
    KivoSoundActivityHandle jingleActivity_;
    bool jingleSounds_ = false;
    std::unique_ptr<QObject> subscription_;
    bool disposed_ = false;
};

// The automatic transition, made on first use.
class KivoTransitionPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoTransitionPart"; }
    KivoTransitionPart(GatedKivoEngine& gated, AutoTransitionController::LoadHook nextTrack, KivoSnapshotStream& stream,
                       Scheduler& scheduler);
    ~KivoTransitionPart() override;
    AutoTransitionController& controller();
    void dispose() override;

private:
    GatedKivoEngine& gated_;
    AutoTransitionController::LoadHook nextTrack_;
    KivoSnapshotStream& stream_;
    Scheduler& scheduler_;
    std::unique_ptr<AutoTransitionController> controller_;
};

// The tempo, key and sync controls' inputs: the deck features, the music library and the analyzer.
class KivoTempoPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoTempoPart"; }
    KivoTempoPart(KivoDeckFeaturesPart& features, MusicLibrary& library, MusicAnalyzer& analyzer)
        : features_(features), library_(library), analyzer_(analyzer) {}
    KivoDeckFeaturesPart& deckFeatures() const { return features_; }
    MusicLibrary& library() const { return library_; }
    MusicAnalyzer& analyzer() const { return analyzer_; }
    // The deck's tempo and key as the latest snapshot has them; none without deck features.
    std::optional<DeckFeaturesReading> reading(DeckId deck) const;
    // The deck's tempo and key to show, from the latest snapshot and the library's analysis of its track.
    DeckTempoKey tempoKey(DeckId deck) const;
    void toggleSync(DeckId deck) { features_.toggleSync(deck); }
    void setTempo(DeckId deck, double tempo) { features_.setTempo(deck, tempo); }
    // One step of the tempo buttons, as a factor of the track's own tempo.
    static constexpr double kTempoStep = 0.005;
    // The deck's playing tempo as a factor of its track's own; none while the engine plays no analysed tempo.
    std::optional<double> tempoFactor(DeckId deck) const;
    // The next step above (direction 1) or below (-1) the factor, on the steps from 1, within the engine's range.
    static double steppedTempo(double factor, int direction);
    // One step up or down from the playing tempo; nothing while the deck has no tempo factor.
    void stepTempo(DeckId deck, int direction);
    // Back to the track's own tempo.
    void resetTempo(DeckId deck);
    void dispose() override {}

private:
    KivoDeckFeaturesPart& features_;
    MusicLibrary& library_;
    MusicAnalyzer& analyzer_;
};

// The effects controller over the latest snapshot.
class KivoEffectsPart : public KivoHostPart {
public:
    static const char* partName() { return "KivoEffectsPart"; }
    KivoEffectsPart(KivoEngine& engine, KivoSnapshotStream& stream);
    ~KivoEffectsPart() override;
    EffectsController& controller() { return *controller_; }
    void dispose() override;

private:
    KivoFollowedSnapshot followed_;
    std::unique_ptr<EffectsController> controller_;
    bool disposed_ = false;
};

}  // namespace quorvalen
