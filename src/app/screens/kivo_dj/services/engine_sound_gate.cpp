/*
 * Runs the checks that come before a sound: deck listeners, then the audio session, then a
 * reopened output if none is open, then the verdict on the output. Each stage may suspend, and
 * meanwhile the measurement lock may switch on or the gate may be disposed, so beforeSound tests
 * both again after each one. Lock and disposal also end listener waits early and cancel the
 * listeners still running. The verdict rests on the speaker confirmation and on a baseline of
 * output drops, which followOutput and reopenOutput reset.
 */
#include "screens/kivo_dj/services/engine_sound_gate.h"

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

void SoundGateCancellation::onCancel(std::function<void()> callback) {
    if (cancelled_) {
        callback();
        return;
    }
    callbacks_.append(std::move(callback));
}

void SoundGateCancellation::cancel() {
    if (cancelled_) return;
    // Set before the callbacks run, so one that calls cancel again returns at once and one that
    // adds a callback has it run directly. Moving the list out keeps the loop off a list in use.
    cancelled_ = true;
    const auto callbacks = std::exchange(callbacks_, {});
    for (const auto& callback : callbacks) callback();
}

EngineSoundGate::EngineSoundGate(KivoEngine& engine, KivoAudioSession& session, AudioRouteService& routes,
                                 ListenableValue<KivoOutputState>& outputState, ListenableValue<bool>& measurementLock,
                                 ReopenHook reopen, Scheduler& scheduler)
    : engine_(engine),
      session_(session),
      routes_(routes),
      outputState_(outputState),
      measurementLock_(measurementLock),
      reopen_(std::move(reopen)),
      scheduler_(scheduler) {
    lockKey_ = measurementLock_.addListener([this] { onLockChanged(); });
    outputKey_ = outputState_.addListener([this] { followOutput(); });
}

EngineSoundGate::~EngineSoundGate() { dispose(); }

void EngineSoundGate::registerBeforeDeckSound(const DeckListenerHandle& listener) {
    // Null handles are dropped because guardedCall dereferences them. A handle registered twice is
    // called twice, and one unregister removes one entry.
    if (listener) listeners_.append(listener);
}

void EngineSoundGate::unregisterBeforeDeckSound(const DeckListenerHandle& listener) { listeners_.removeOne(listener); }

QCoro::Task<SoundGateOutcome> EngineSoundGate::beforeSound(SoundStart start) {
    if (state_->disposed) co_return SoundGateOutcome::sessionFailed;
    // After each wait the gate may be gone: its state is checked before anything else of it.
    const std::shared_ptr<const Shared> state = state_;
    // Catches a lock that went on and off again during a wait: a start that saw generation 3 finds
    // 4 afterwards and is blocked, though the lock is now off.
    const int generation = lockGeneration_;
    // The disposed test must stay first: it reads the shared state, while the rest reads members
    // of a gate that may no longer exist.
    auto current = [this, state, generation] {
        return !state->disposed && lockGeneration_ == generation && !measurementLock_.value();
    };
    auto blocked = [state] {
        return state->disposed ? SoundGateOutcome::sessionFailed : SoundGateOutcome::blockedByMeasurement;
    };
    if (!current()) co_return blocked();

    // Jingle and voice starts skip the listeners.
    if (const auto* deckStart = std::get_if<DeckSoundStart>(&start)) {
        auto running = runDeckListeners(deckStart->deck);
        co_await std::move(running);
        if (!current()) co_return blocked();
    }

    try {
        auto ensuring = session_.ensureKivoSession(current);
        co_await std::move(ensuring);
    } catch (const KivoAudioSessionException&) {
        // A session error counts as sessionFailed just while this start is still valid; otherwise
        // the lock or the disposal is the reason given.
        co_return current() ? SoundGateOutcome::sessionFailed : blocked();
    }
    if (state->disposed) co_return blocked();
    if (lockGeneration_ != generation || measurementLock_.value()) co_return blocked();

    if (!engine_.readSnapshot().health.outputOpen) co_await reopenOutput();
    if (!current()) co_return blocked();
    co_return decideByOutput();
}

bool EngineSoundGate::needsNoConfirmation(const KivoSnapshot& snapshot) {
    return snapshot.output.kind != OutputKind::speaker;
}

SoundGateOutcome EngineSoundGate::decideByOutput() {
    const KivoSnapshot snapshot = engine_.readSnapshot();
    // The first decision sets the baseline, so drops from before it do not count.
    if (!dropBaseline_) dropBaseline_ = snapshot.health.outputDrops;
    if (needsNoConfirmation(snapshot)) return SoundGateOutcome::allowed;
    // Comes before the confirmation, so a confirmed speaker is still refused after a drop: with a
    // baseline of 2 and a count of 3 the answer is blockedAfterDrop. Other output kinds have
    // already been allowed above.
    if (outputState_.value().dropBlocked || snapshot.health.outputDrops != *dropBaseline_)
        return SoundGateOutcome::blockedAfterDrop;
    return speakerConfirmed_ ? SoundGateOutcome::allowed : SoundGateOutcome::needsConfirmation;
}

QCoro::Task<void> EngineSoundGate::reopenOutput() {
    // A reopened output may be another one, so the speaker has to be confirmed anew.
    speakerConfirmed_ = false;
    const KivoOutputState& state = outputState_.value();
    auto reopening = reopen_(KivoOutputMap(state.mode, state.splitSide, state.masterPair, state.cuePair));
    const std::shared_ptr<const Shared> shared = state_;
    co_await std::move(reopening);
    if (shared->disposed) co_return;
    // Drops up to and including the reopening are taken into the baseline.
    dropBaseline_ = engine_.readSnapshot().health.outputDrops;
    routes_.publishFromEngine(AudioRouteService::fromEngine(engine_.readSnapshot().output));
}

// Calls the deck's listeners together and waits for the batch. The wait ends when the last one
// finishes, at the timeout, when the lock goes on or on disposal, whichever is first.
QCoro::Task<void> EngineSoundGate::runDeckListeners(DeckId deck) {
    if (listeners_.isEmpty()) co_return;
    // A copy, so listeners may register or unregister during the calls.
    const QList<DeckListenerHandle> listeners = listeners_;
    SharedCompletion<void> stop;
    // Set to the full number before the first call: counted up one by one, a listener that ends
    // within its own call would bring it to 0 too early.
    auto remaining = std::make_shared<int>(int(listeners.size()));
    QList<std::shared_ptr<SoundGateCancellation>> batch;
    for (const auto& listener : listeners) {
        auto cancellation = std::make_shared<SoundGateCancellation>();
        batch.append(cancellation);
        running_.append(cancellation);
        std::function<void()> onEnd = [stop, remaining]() mutable {
            if (--*remaining == 0) stop.complete();
        };
        auto call = guardedCall(listener, deck, cancellation, engine_, state_, std::move(onEnd));
        detach(std::move(call), "sound_gate");
    }
    const int waitKey = ++nextWait_;
    // Already finished when each listener ended without suspending; then no timer is needed.
    if (!stop.isFinished()) {
        waits_.emplace(waitKey, stop);
        TimerHandle timer = scheduler_.singleShot(kListenerTimeout, [stop]() mutable { stop.complete(); });
        const std::shared_ptr<const Shared> state = state_;
        co_await stop.future();
        timer.cancel();
        // Disposing ended the wait and cancelled the batch; the gate may be gone.
        if (state->disposed) co_return;
        waits_.erase(waitKey);
    }
    for (const auto& cancellation : batch) {
        running_.removeOne(cancellation);
        if (cancellation->isFinished()) continue;
        // Does nothing more for a listener the lock has already cancelled, but the note is still
        // written.
        cancellation->cancel();
        if (!state_->disposed && !engine_.isDisposed())
            engine_.note(QStringLiteral("sound_gate_listener_cancelled"), QStringLiteral("deck ") + deckName(deck));
    }
}

// Static, with what it needs passed in, because a slow listener can outlast the gate. The engine
// is touched just while the shared state says the gate is not disposed.
QCoro::Task<void> EngineSoundGate::guardedCall(DeckListenerHandle listener, DeckId deck,
                                               std::shared_ptr<SoundGateCancellation> cancellation,
                                               KivoEngine& engine, std::shared_ptr<Shared> state,
                                               std::function<void()> onEnd) {
    std::exception_ptr failure;
    try {
        auto listening = (*listener)(deck, cancellation);
        co_await std::move(listening);
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr noteFailure;
    if (failure && !state->disposed && !engine.isDisposed()) {
        try {
            engine.note(QStringLiteral("sound_gate_listener_failed"), errorTextOf(failure));
        } catch (...) {
            // Held back so that the two steps below still run; without them the waiter would sit
            // until the timeout.
            noteFailure = std::current_exception();
        }
    }
    // Must precede onEnd, which may resume the waiter, and that one cancels whatever is not marked
    // finished.
    cancellation->markFinished();
    onEnd();
    if (noteFailure) std::rethrow_exception(noteFailure);
}

void EngineSoundGate::confirmSpeakerRehearsal() {
    // A confirmation cannot lift a drop block. An existing baseline is kept too, so drops counted
    // since then go on blocking.
    if (outputState_.value().dropBlocked) return;
    speakerConfirmed_ = true;
    if (!dropBaseline_) dropBaseline_ = engine_.readSnapshot().health.outputDrops;
}

void EngineSoundGate::followOutput() {
    // Leaving the speaker forgets its confirmation and its drops; coming back to it asks again.
    if (outputState_.value().output.kind == OutputKind::speaker) return;
    speakerConfirmed_ = false;
    dropBaseline_ = engine_.readSnapshot().health.outputDrops;
}

void EngineSoundGate::onLockChanged() {
    if (!measurementLock_.value()) return;
    // Raised when the lock goes on, not when it goes off, so starts from before the lock stay
    // invalid.
    ++lockGeneration_;
    session_.invalidatePendingSwitches();
    for (auto& [key, wait] : waits_) wait.complete();
    const auto running = running_;
    for (const auto& cancellation : running) cancellation->cancel();
}

void EngineSoundGate::dispose() {
    if (state_->disposed) return;
    // Set before the waits are completed, so that a resumed call sees it and leaves the gate's
    // members alone.
    state_->disposed = true;
    for (auto& [key, wait] : std::exchange(waits_, {})) wait.complete();
    measurementLock_.removeListener(lockKey_);
    outputState_.removeListener(outputKey_);
    const auto running = std::exchange(running_, {});
    for (const auto& cancellation : running) cancellation->cancel();
}

}  // namespace quorvalen
