#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <map>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/library/music_track.h"
#include "screens/kivo_dj/jingles/jingle_outcomes.h"
#include "screens/kivo_dj/services/sound_gate_outcome.h"
#include "screens/kivo_dj/state/kivo_region_views.h"
#include "screens/kivo_dj/state/limiter_reading_holder.h"

namespace quorvalen {

class GatedKivoEngine;
class JingleLibrary;
class KivoBatteryWarning;
class KivoLimiterActivity;
class KivoOutputReadingAdapter;
class KivoPreviousSessionReading;
class MixerControllerReading;
class MusicLibrary;
class SnapshotSetRecordingReading;

// The desk's controller: turns the engine state into one small view per region of the desk,
// each in its own holder that notifies only on an unequal view, and carries the deck, master,
// jingle-pad and panic commands. While attached it reads a snapshot every display frame. UI thread
// only; every input must outlive it or dispose first.
class KivoController : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kFramePeriod{16};

    KivoController(KivoBatteryWarning* batteryWarning, GatedKivoEngine& gated,
                   std::optional<QFuture<std::shared_ptr<JingleLibrary>>> jingles, MusicLibrary& library,
                   MixerControllerReading& mixerReading, KivoOutputReadingAdapter& outputReading,
                   KivoPreviousSessionReading& previousSession, SnapshotSetRecordingReading& setRecording,
                   Scheduler& scheduler);
    ~KivoController() override;

    ListenableValue<KivoDeckView> deckA;
    ListenableValue<KivoDeckView> deckB;
    ListenableValue<KivoMixerView> mixer;
    ListenableValue<KivoTopBarView> topBar;
    ListenableValue<KivoBottomRowView> bottomRow;
    ListenableValue<KivoWaveView> waves;
    ListenableValue<KivoWavePositions> wavePositions;
    ListenableValue<std::optional<MasterReading>> master;
    ListenableValue<std::optional<KivoMeterZones>> meterZones;
    LimiterReadingHolder limiter;

    ListenableValue<KivoDeckView>& deck(DeckId id) { return id == DeckId::a ? deckA : deckB; }

    // Throws "KivoController used after dispose" once disposed.
    void attach();
    void detach();
    bool attached() const { return ticker_.active(); }

    QCoro::Task<SoundGateOutcome> play(DeckId deck);
    void pause(DeckId deck);
    void stopHiddenDeck(DeckId deck) { pause(deck); }
    QCoro::Task<SoundGateOutcome> cueDown(DeckId deck);
    void cueUp(DeckId deck);
    void sync(DeckId deck);
    void setVolume(DeckId deck, double position);
    void setCrossfader(double position);
    // Not a number throws "position"; anything else is clamped to 0..1.
    void setMasterFader(double position);
    void lowerMasterToInitial();
    QList<DeckId> decksToResume() const;
    // None without a library or when the pad's playing jingle was stopped.
    QCoro::Task<std::optional<JingleTriggerOutcome>> playJingle(int pad);
    void panicTap();

    void onFrame();
    void dispose();

    const std::optional<KivoSnapshot>& lastSnapshot() const { return lastSnapshot_; }
    PanicPhase panicPhase() const { return panicPhase_; }
    JingleLibrary* jingleLibrary() const { return jingleLibrary_.get(); }
    MusicLibrary& musicLibrary() const { return library_; }
    KivoBatteryWarning* batteryWarning() const { return batteryWarning_; }
    KivoPreviousSessionReading& previousSession() const { return previousSession_; }
    KivoOutputReadingAdapter& outputReading() const { return outputReading_; }
    MixerControllerReading& mixerReading() const { return mixerReading_; }
    GatedKivoEngine& gatedEngine() const { return gated_; }

    // The deck view of a deck snapshot and the snapshot's deck features.
    static KivoDeckView deckViewOf(const KivoSnapshot& snapshot, DeckId deck);

private:
    QCoro::Task<void> awaitJingles(QFuture<std::shared_ptr<JingleLibrary>> pending);
    void publishPositions();
    void publishWaves();
    void publishMixer();
    void publishTopBar();
    void publishJingles();

    KivoBatteryWarning* batteryWarning_;
    GatedKivoEngine& gated_;
    MusicLibrary& library_;
    MixerControllerReading& mixerReading_;
    KivoOutputReadingAdapter& outputReading_;
    KivoPreviousSessionReading& previousSession_;
    SnapshotSetRecordingReading& setRecording_;
    Scheduler& scheduler_;
    std::shared_ptr<JingleLibrary> jingleLibrary_;
    std::optional<KivoSnapshot> lastSnapshot_;
    PanicPhase panicPhase_ = PanicPhase::idle;
    QList<DeckId> decksThatPlay_;
    TimerHandle ticker_;
    bool disposed_ = false;
    // The track on each deck as the library knows it, looked up again when the deck's track or the
    // library changes, and the wave read for it.
    struct DeckTrackSeen {
        std::int64_t generation = -1;
        DeckState state = DeckState::empty;
        int libraryRevision = -1;
        std::optional<MusicTrack> track;
        // The track and analysis the wave was read for.
        QString wavePath;
        std::uint32_t waveVersion = 0;
        std::optional<WaveformData> waveform;
    };
    const std::optional<MusicTrack>& trackOn(DeckId deck, const DeckSnapshot& now);
    KivoDeckWave deckWaveOf(DeckId deck, const DeckSnapshot& now);

    std::map<DeckId, DeckTrackSeen> waveforms_;
    int libraryRevision_ = 0;
    std::unique_ptr<KivoLimiterActivity> limiterActivity_;
    int outputKey_ = 0;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace quorvalen
