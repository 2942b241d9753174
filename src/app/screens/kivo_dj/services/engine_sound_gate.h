/*
 * Declares the gate that is asked before a sound starts, the kinds of start it takes and the
 * cancellation handed to deck listeners. Owners call beforeSound and act on its outcome;
 * needsConfirmation is answered with confirmSpeakerRehearsal and a new beforeSound call.
 * Coroutines hold a share of the disposed flag, which lets them notice that the gate is gone.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <variant>

#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/models/kivo_output_state.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/sound_gate_outcome.h"

namespace quorvalen {

struct DeckSoundStart {
    DeckId deck;
};
struct JingleSoundStart {};
struct VoiceSoundStart {};
using SoundStart = std::variant<DeckSoundStart, JingleSoundStart, VoiceSoundStart>;

// Given to a deck listener; it is cancelled when the gate stops waiting for it.
class SoundGateCancellation {
public:
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }
    // The callback runs at once when already cancelled.
    void onCancel(std::function<void()> callback);

    void cancel();
    // Set by the gate when the listener's call has ended, normally or by an exception; a finished
    // listener is not cancelled at the end of the wait.
    void markFinished() { finished_ = true; }

private:
    bool cancelled_ = false;
    bool finished_ = false;
    QList<std::function<void()>> callbacks_;
};

// Decides before any deck, jingle or voice sound whether it may start on the current output.
// UI thread only. A call still waiting when the gate is disposed or destroyed ends with sessionFailed.
class EngineSoundGate {
public:
    // One limit for the whole batch of listeners, not for each in turn.
    static constexpr Millis kListenerTimeout{500};

    using ReopenHook = std::function<QCoro::Task<void>(KivoOutputMap)>;
    using DeckListener = std::function<QCoro::Task<void>(DeckId, std::shared_ptr<SoundGateCancellation>)>;
    using DeckListenerHandle = std::shared_ptr<DeckListener>;

    // Keeps references to all but the hook and subscribes to both values, so these objects must
    // live until dispose has removed the listeners.
    EngineSoundGate(KivoEngine& engine, KivoAudioSession& session, AudioRouteService& routes,
                    ListenableValue<KivoOutputState>& outputState, ListenableValue<bool>& measurementLock,
                    ReopenHook reopen, Scheduler& scheduler);
    ~EngineSoundGate();

    QCoro::Task<SoundGateOutcome> beforeSound(SoundStart start);
    void confirmSpeakerRehearsal();

    void registerBeforeDeckSound(const DeckListenerHandle& listener);
    void unregisterBeforeDeckSound(const DeckListenerHandle& listener);

    // May be called repeatedly; the destructor calls it as well. Afterwards beforeSound answers
    // sessionFailed.
    void dispose();
    bool isDisposed() const { return state_->disposed; }
    bool speakerConfirmed() const { return speakerConfirmed_; }

private:
    struct Shared {
        bool disposed = false;
    };

    QCoro::Task<void> runDeckListeners(DeckId deck);
    static QCoro::Task<void> guardedCall(DeckListenerHandle listener, DeckId deck,
                                         std::shared_ptr<SoundGateCancellation> cancellation, KivoEngine& engine,
                                         std::shared_ptr<Shared> state, std::function<void()> onEnd);
    QCoro::Task<void> reopenOutput();
    SoundGateOutcome decideByOutput();
    void followOutput();
    void onLockChanged();
    static bool needsNoConfirmation(const KivoSnapshot& snapshot);

    KivoEngine& engine_;
    KivoAudioSession& session_;
    AudioRouteService& routes_;
    ListenableValue<KivoOutputState>& outputState_;
    ListenableValue<bool>& measurementLock_;
    ReopenHook reopen_;
    Scheduler& scheduler_;
    QList<DeckListenerHandle> listeners_;
    // Open listener waits by key, so overlapping beforeSound calls can each be ended by the lock
    // or by dispose.
    std::map<int, SharedCompletion<void>> waits_;
    int nextWait_ = 0;
    // Cancellations of listener calls whose batch is still being waited for, across all such
    // batches.
    QList<std::shared_ptr<SoundGateCancellation>> running_;
    bool speakerConfirmed_ = false;
    // Copied by waiting coroutines, so it outlives the gate when they do.
    std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
    // Number of times the lock has gone on; a start compares it with the value it began with.
    int lockGeneration_ = 0;
    // Drop count that later counts are compared with; empty until first needed, so 0 is a real
    // count.
    std::optional<std::int64_t> dropBaseline_;
    int lockKey_ = 0;
    int outputKey_ = 0;
};

}  // namespace quorvalen
