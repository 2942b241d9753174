/*
 * Puts a gate question before the engine commands that start sound, and decides after the answer
 * whether the command still applies. Play and arming compare a generation taken before the wait;
 * cue and scratch share press and releasePress, which work on a map of held decks. Since the
 * object may be destroyed during a wait, each coroutine that goes on afterwards copies alive_
 * first and touches no member until it has checked it.
 */
#include "screens/kivo_dj/services/gated_kivo_engine.h"

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

void sendCueDown(KivoEngine& engine, DeckId deck) { engine.cueDown(deck); }
void sendCueUp(KivoEngine& engine, DeckId deck) { engine.cueUp(deck); }
void sendScratchBegin(KivoEngine& engine, DeckId deck) { engine.scratchBegin(deck); }
void sendScratchEnd(KivoEngine& engine, DeckId deck) { engine.scratchEnd(deck); }

}  // namespace

QCoro::Task<SoundGateOutcome> GatedKivoEngine::askGate(DeckId deck) {
    auto asking = gate_.beforeSound(DeckSoundStart{deck});
    co_return co_await std::move(asking);
}

QCoro::Task<SoundGateOutcome> GatedKivoEngine::play(DeckId deck) {
    // cancelPendingPlay raises this number, so a play asked at 3 is dropped when the map reads 4
    // after the wait; the caller still gets the gate's answer.
    const int generation = playGenerations_[deck];
    const std::shared_ptr<bool> alive = alive_;
    const SoundGateOutcome outcome = co_await askGate(deck);
    if (!*alive) co_return outcome;
    if (outcome == SoundGateOutcome::allowed && playGenerations_[deck] == generation) engine_.play(deck);
    co_return outcome;
}

QCoro::Task<SoundGateOutcome> GatedKivoEngine::cueDown(DeckId deck) {
    // A playing deck already sounds, so its cue skips the gate and adds no held entry.
    if (engine_.readSnapshot().deck(deck).state == DeckState::playing) {
        engine_.cueDown(deck);
        co_return SoundGateOutcome::allowed;
    }
    auto pressing = press(deck, heldCues_, &sendCueDown, &sendCueUp);
    co_return co_await std::move(pressing);
}

void GatedKivoEngine::cueUp(DeckId deck) { releasePress(deck, heldCues_, &sendCueUp); }

QCoro::Task<SoundGateOutcome> GatedKivoEngine::scratchBegin(DeckId deck) {
    auto pressing = press(deck, heldScratches_, &sendScratchBegin, &sendScratchEnd);
    co_return co_await std::move(pressing);
}

void GatedKivoEngine::scratchEnd(DeckId deck) { releasePress(deck, heldScratches_, &sendScratchEnd); }

QCoro::Task<SoundGateOutcome> GatedKivoEngine::press(DeckId deck, HeldMap& held, Send send, Send release) {
    // A repeated press during the wait shares the first answer and sends nothing itself. A refused
    // entry does not count, so that press asks the gate again.
    if (auto found = held.find(deck); found != held.end() && !found->second->refused) {
        SharedCompletion<SoundGateOutcome> shared = found->second->outcome;
        co_return co_await shared.future();
    }
    auto start = std::make_shared<HeldStart>();
    held[deck] = start;
    auto forget = [&held, deck, start] {
        if (auto found = held.find(deck); found != held.end() && found->second == start) held.erase(found);
    };
    const std::shared_ptr<bool> alive = alive_;
    SoundGateOutcome outcome{};
    try {
        outcome = co_await askGate(deck);
    } catch (...) {
        // A failed question holds nothing: later presses and releases go on.
        if (*alive) forget();
        start->outcome.fail(std::current_exception());
        throw;
    }
    if (!*alive) {
        start->outcome.complete(outcome);
        co_return outcome;
    }
    if (outcome == SoundGateOutcome::allowed) {
        // The entry goes before the send, so a later release finds none and reaches the engine
        // directly; one that came during the wait is sent right after the press.
        forget();
        send(engine_, deck);
        if (start->released) release(engine_, deck);
    } else if (start->released) {
        forget();
    } else {
        // The refused entry stays until the release, which erases it instead of sending the engine
        // an end with no beginning.
        start->refused = true;
    }
    start->outcome.complete(outcome);
    co_return outcome;
}

void GatedKivoEngine::releasePress(DeckId deck, HeldMap& held, Send release) {
    auto found = held.find(deck);
    if (found == held.end()) {
        release(engine_, deck);
        return;
    }
    if (found->second->refused) {
        held.erase(found);
        return;
    }
    found->second->released = true;
}

QCoro::Task<ArmOutcome> GatedKivoEngine::armTransition(DeckId deck, std::function<bool()> stillWanted) {
    if (engine_.isDisposed()) throw KivoStateError(QStringLiteral("KivoEngine is disposed"));
    // Each arming or cancel raises this number, and the panic tap count is kept beside it. A
    // change in either during the wait, or an empty or false stillWanted, gives refusedCancelled,
    // even where the gate itself refused.
    const int generation = ++armGeneration_;
    const auto taps = engine_.panicTapCount().value();
    const std::shared_ptr<bool> alive = alive_;
    const SoundGateOutcome outcome = co_await askGate(deck);
    if (!*alive) co_return ArmOutcome::refusedCancelled();
    if (!engine_.isDisposed() && armGeneration_ == generation && engine_.panicTapCount().value() == taps &&
        stillWanted && stillWanted()) {
        if (outcome == SoundGateOutcome::allowed) co_return engine_.armTransition(deck);
        co_return ArmOutcome{ArmStatus::refusedByGate, outcome};
    }
    co_return ArmOutcome::refusedCancelled();
}

void GatedKivoEngine::cancelTransition() {
    ++armGeneration_;
    engine_.cancelTransition();
}

}  // namespace quorvalen
