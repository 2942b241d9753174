#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <map>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/models/kivo_output_state.h"
#include "core/async/operation_chain.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

// Turns every engine snapshot into the desk's output state, sends the channel map and the cue
// switches to the engine and tells whether the map may change now. Snapshots and setCue share one
// queue. UI thread only; it must outlive its queued work.
class KivoOutputService {
public:
    static constexpr Millis kRouteChangeShown{5000};

    static std::unique_ptr<KivoOutputService> forEngine(KivoEngine& engine, KivoAudioSession& session,
                                                        AudioRouteService& routes,
                                                        std::shared_ptr<KivoSnapshotStream> snapshots,
                                                        Scheduler& clock);
    KivoOutputService(KivoEngine& engine, KivoAudioSession& session, AudioRouteService& routes,
                      std::shared_ptr<KivoSnapshotStream> snapshots, Scheduler& clock);
    ~KivoOutputService();

    // Throws KivoStateError "Output service is disposed" after dispose; subscribes once.
    void start();
    void dispose();
    bool isDisposed() const { return disposed_; }

    ListenableValue<KivoOutputState>& state() { return state_; }
    // Why the map may not change now; none when it may.
    ListenableValue<std::optional<MapChangeOutcome>>& refusal() { return refusal_; }

    // Throws "Output service is disposed" after dispose.
    std::optional<MapChangeOutcome> refusalNow() const;

    QCoro::Task<void> setCue(DeckId deck, CueSwitch cueSwitch);
    void setCueMix(double position) { engine_.setCueMix(position); }

    // Runs one snapshot through the queue (what the subscription does for each one).
    QCoro::Task<void> takeSnapshot(KivoSnapshot snapshot);

    // The user's choice of how master and headphones share the output: the split of one stereo pair
    // (and its side), or the pairs of a device with four channels or more.
    struct MapChoice {
        bool splitEnabled = false;
        SplitSide splitSide = SplitSide::masterLeft;
        int masterPair = 1;
        int cuePair = 3;
    };
    // Queued: refused as the refusal says while the map may not change; otherwise the map that follows
    // from the output and the choice is sent, and the state shows what the engine took.
    QCoro::Task<MapChangeOutcome> chooseMap(MapChoice choice);

    struct MapResult {
        KivoOutputState state;
        MapChangeOutcome outcome;
    };
    // Sends the map that follows from the state's output and split wish.
    QCoro::Task<MapResult> applyMap(KivoOutputState from);

private:
    struct AskedCue {
        bool on = false;
        bool aged = false;
    };

    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> handleSnapshot(KivoSnapshot snapshot);
    QCoro::Task<void> runSetCue(DeckId deck, CueSwitch cueSwitch);
    QCoro::Task<MapChangeOutcome> runChooseMap(MapChoice choice);
    void cuesOff();
    void publish(const KivoOutputState& state);

    KivoEngine& engine_;
    KivoAudioSession& session_;
    AudioRouteService& routes_;
    std::shared_ptr<KivoSnapshotStream> snapshots_;
    Scheduler& clock_;
    ListenableValue<KivoOutputState> state_{KivoOutputState::initial()};
    ListenableValue<std::optional<MapChangeOutcome>> refusal_{MapChangeOutcome::refusedDevice};
    std::unique_ptr<QObject> subscription_;
    bool disposed_ = false;
    bool snapshotSeen_ = false;
    bool outputWasOpen_ = false;
    std::int64_t loggedDrops_ = 0;  // logged once per change
    static constexpr Millis kReopenEvery{1000};
    Millis lastReopenTry_{0};
    std::optional<int> publishedChannels_;
    std::optional<KivoSnapshot> lastSnapshot_;
    std::map<DeckId, AskedCue> askedCues_;
    OperationChain chain_;
};

}  // namespace quorvalen
