/*
 * Drives the automatic passage between the decks from two sides: snapshots arrive through read(),
 * and coroutines prepare and arm the incoming deck. read() compares each snapshot with the
 * previous one, updates the armed and abort state, and calls schedule() when the direction or the
 * incoming deck's state changes. schedule() starts at most one prepare() at a time, which may load
 * a track before asking the gated engine to arm. Every switch on or off raises the generation, so
 * a coroutine that resumes after an await can tell that its work is no longer wanted.
 */
#include "screens/kivo_dj/deck/auto_transition_controller.h"

#include <QDebug>
#include <QPointer>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/gated_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

AutoTransitionController::AutoTransitionController(GatedKivoEngine& gated, LoadHook load,
                                                   KivoSnapshotStream& snapshots, Scheduler& scheduler)
    : gated_(gated), load_(std::move(load)), scheduler_(scheduler) {
    subscription_ = connect(&snapshots, &KivoSnapshotStream::snapshot, this,
                            [this](const KivoSnapshot& snapshot) { read(snapshot); });
}

// Does not cancel a transition in the engine; setEnabled(false) and dispose() do that.
AutoTransitionController::~AutoTransitionController() {
    lackTimer_.cancel();
    QObject::disconnect(subscription_);
}

void AutoTransitionController::notify() {
    if (!disposed_) emit changed();
}

std::optional<TransitionReading> AutoTransitionController::transition() const {
    if (!latest_ || !latest_->hasTransition()) return std::nullopt;
    return latest_->transition();
}

// The flag set by the arming answer counts as well as the reading, so a passage is active even
// before a snapshot shows it.
bool AutoTransitionController::active() const {
    if (armed_) return true;
    const std::optional<TransitionReading> t = transition();
    return t && t->armedOrRunning();
}

bool AutoTransitionController::running() const {
    const std::optional<TransitionReading> t = transition();
    return t && t->state == TransitionState::running;
}

// A direction exists only while exactly one deck is on air: with A alone it is (A, B), and with
// both or neither there is none.
std::optional<AutoTransitionController::Direction> AutoTransitionController::nextDirection() const {
    if (!latest_) return std::nullopt;
    const bool a = latest_->deckA.onAir;
    const bool b = latest_->deckB.onAir;
    if (a == b) return std::nullopt;
    const DeckId out = a ? DeckId::a : DeckId::b;
    return Direction{out, otherDeck(out)};
}

// Raising the generation makes a preparation still waiting on a load or an arming drop its result.
// The old refusal must be cleared before schedule() runs, because schedule() does nothing while
// one is held.
void AutoTransitionController::setEnabled(bool on) {
    if (disposed_ || on == enabled_) return;
    enabled_ = on;
    ++generation_;
    if (!on) {
        armed_ = false;
        gated_.cancelTransition();
    }
    refusal_.reset();
    abortReason_ = TransitionAbortReason::none;
    clearLackNotice();
    notify();
    if (on) schedule();
}

void AutoTransitionController::clearLackNotice() {
    lackTimer_.cancel();
    lackNotice_ = false;
}

void AutoTransitionController::read(const KivoSnapshot& snapshot) {
    if (disposed_) return;
    // The old direction, reading and incoming state have to be taken before latest_ is replaced,
    // since these helpers read latest_ and would otherwise compare the new snapshot with itself.
    const std::optional<Direction> before = nextDirection();
    const std::optional<TransitionReading> wasReading = transition();
    const auto stateOfIncoming = [this](const std::optional<Direction>& direction) {
        return direction ? std::optional(latest_->deck(direction->second).state) : std::nullopt;
    };
    const std::optional<DeckState> incomingBefore = stateOfIncoming(before);
    // The panic's short reason lasts while the panic does.
    const bool panicMoved = latest_ && latest_->panicPhase != snapshot.panicPhase;
    latest_ = snapshot;
    // Without a transition reading the engine offers no passage to follow.
    if (!snapshot.hasTransition()) return;
    const TransitionReading& t = snapshot.transition();
    bool changedNow = wasReading != t || (panicMoved && abortReason_ == TransitionAbortReason::panic);
    // Once the engine reports the passage over or idle, the local flag must fall, or active()
    // would stay true and schedule() would never prepare the next one.
    if (armed_ && (t.state == TransitionState::finished || t.state == TransitionState::aborted ||
                   t.state == TransitionState::idle)) {
        armed_ = false;
        changedNow = true;
    }
    // The first reading only sets the baseline, so an abort already present in it is not reported.
    // After that a reason is taken when the generation changes and the state is aborted: going
    // from generation 4 to an aborted 5 reports once, and further readings of 5 do not.
    if (!seenAbortGeneration_) {
        seenAbortGeneration_ = t.generation;
    } else if (t.generation != *seenAbortGeneration_) {
        seenAbortGeneration_ = t.generation;
        if (t.state == TransitionState::aborted) {
            abortReason_ = t.abortReason;
            changedNow = true;
        }
    }
    const std::optional<Direction> after = nextDirection();
    const bool directionChanged = after != before;
    if (changedNow || directionChanged) notify();
    // Again when the deck on air changes, or the incoming deck has moved on (loaded, stopped).
    if (directionChanged || stateOfIncoming(after) != incomingBefore) schedule();
}

// Starts a preparation unless one is under way, a passage is active or a refusal is held. A
// refusal therefore stops further attempts until the controller is switched off and on again.
void AutoTransitionController::schedule() {
    if (disposed_ || !enabled_ || preparing_ || active() || refusal_) return;
    const std::optional<Direction> direction = nextDirection();
    if (!direction) return;
    const DeckId incoming = direction->second;
    if (latest_->deck(incoming).onAir) return;
    preparing_ = true;
    detach(prepare(incoming, generation_), "auto_transition");
}

// Wraps the steps so that preparing_ falls however they end, provided the controller still exists.
// A failure switches the automatic passage off instead of leaving the coroutine as an exception.
QCoro::Task<void> AutoTransitionController::prepare(DeckId incoming, int generation) {
    QPointer<AutoTransitionController> self(this);
    std::exception_ptr failure;
    try {
        co_await prepareSteps(incoming, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may have been destroyed during the await, so no member may be touched before
    // this check.
    if (!self) co_return;
    preparing_ = false;
    if (!failure || disposed_) co_return;
    enabled_ = false;
    armed_ = false;
    ++generation_;
    qWarning().noquote() << QStringLiteral("auto_transition: while preparing the passage: %1").arg(errorTextOf(failure));
    notify();
}

// Takes the incoming deck from its present state to an armed transition. After each await it
// checks both that the controller exists and that the generation is still current, and leaves
// without changes otherwise.
QCoro::Task<void> AutoTransitionController::prepareSteps(DeckId incoming, int generation) {
    QPointer<AutoTransitionController> self(this);
    const DeckSnapshot deck = latest_->deck(incoming);
    // The end of that load changes the deck's state, which makes read() schedule again.
    if (deck.state == DeckState::loading) co_return;
    // A deck that is not playing keeps its track only at a negative position: stopped at frame 0
    // or later it gets a new one, stopped at frame -100 it goes straight to arming.
    const bool needsFreshTrack =
        deck.state == DeckState::empty || (deck.state != DeckState::playing && deck.positionFrames >= 0);
    if (needsFreshTrack) {
        // Read from the copy taken before the load. If no track could be loaded, a deck that held
        // one gives up with a notice, while an empty deck leaves the controller enabled, so a
        // later change of its state schedules again.
        const bool heldTrack = deck.state != DeckState::empty && deck.lengthFrames > 0;
        const LoadOutcome loaded = co_await load_(incoming);
        if (!self || !stillWanted(generation)) co_return;
        if (loaded == LoadOutcome::busy) co_return;
        if (loaded != LoadOutcome::loaded) {
            if (heldTrack) giveUpForLackOfTrack();
            co_return;
        }
    }
    if (!stillWanted(generation)) co_return;
    // Named, not a temporary of the awaited expression.
    const std::function<bool()> wanted = [self, generation] { return self && self->stillWanted(generation); };
    auto arming = gated_.armTransition(incoming, wanted);
    const ArmOutcome outcome = co_await std::move(arming);
    if (!self || !stillWanted(generation)) co_return;
    // An answer other than armed is kept whole in refusal_, because autoTransitionReason() needs
    // both its status and its gate outcome.
    armed_ = outcome.status == ArmStatus::armed;
    if (armed_)
        refusal_.reset();
    else
        refusal_ = outcome;
    notify();
}

// The notice is set after setEnabled(false), which clears any earlier notice and its timer. It
// then lasts for kLackNotice, 2000 ms, unless the controller is switched on before that.
void AutoTransitionController::giveUpForLackOfTrack() {
    setEnabled(false);
    lackNotice_ = true;
    QPointer<AutoTransitionController> self(this);
    lackTimer_ = scheduler_.singleShot(kLackNotice, [self] {
        if (!self || self->disposed_) return;
        self->lackNotice_ = false;
        self->notify();
    });
    notify();
}

void AutoTransitionController::dispose() {
    if (disposed_) return;
    // Set before the cancel, so that stillWanted() is already false for any coroutine that resumes
    // from here on.
    disposed_ = true;
    lackTimer_.cancel();
    ++generation_;
    try {
        gated_.cancelTransition();
    } catch (const KivoUnsupportedError&) {
        // An engine without the passage has nothing armed.
    }
    QObject::disconnect(subscription_);
}

// An abort reason takes precedence over a refusal, and both last until the next switch on or off
// or a newer result.
std::optional<QString> autoTransitionReason(const AppLocalizations& t, const AutoTransitionController& c) {
    const auto pick = [&t](const char* en, const char* es, const char* pt) {
        return t.pick(QString::fromUtf8(en), QString::fromUtf8(es), QString::fromUtf8(pt));
    };
    switch (c.abortReason()) {
        case TransitionAbortReason::none: break;
        case TransitionAbortReason::userTouch:
            return pick("Transition stopped by a touch of yours", "Transición detenida por un toque tuyo",
                        "Passagem parada por um toque seu");
        case TransitionAbortReason::panic:
            return pick("Transition stopped by the panic", "Transición detenida por el pánico",
                        "Passagem parada pelo pânico");
        case TransitionAbortReason::outputChanged:
            return pick("Transition stopped: the sound output changed",
                        "Transición detenida: cambió la salida de sonido", "Passagem parada: a saída de som mudou");
        case TransitionAbortReason::outgoingStopped:
            return pick("Transition stopped: the outgoing deck stopped",
                        "Transición detenida: el deck que salía se detuvo", "Passagem parada: o deck que saía parou");
        case TransitionAbortReason::incomingStopped:
            return pick("Transition stopped: the incoming deck stopped",
                        "Transición detenida: el deck entrante se detuvo", "Passagem parada: o deck que entrava parou");
    }
    if (!c.refusal()) return std::nullopt;
    switch (c.refusal()->status) {
        case ArmStatus::armed: return std::nullopt;
        case ArmStatus::refusedNotPlaying:
            return pick("The outgoing deck has to be playing", "El deck que sale tiene que estar sonando",
                        "O deck que sai precisa estar tocando");
        case ArmStatus::refusedNoTrack:
            return pick("The incoming deck has no track", "Falta la pista en el deck que entra",
                        "Falta a faixa no deck que entra");
        case ArmStatus::refusedOnAir:
            return pick("The incoming deck is already on air", "El deck que entra ya está en el aire",
                        "O deck que entra já está no ar");
        case ArmStatus::refusedBusy:
            return pick("A transition is already armed", "Ya hay una transición armada", "Já há uma passagem armada");
        case ArmStatus::refusedCancelled:
            return pick("Transition cancelled before arming", "Transición cancelada antes de armar",
                        "Passagem cancelada antes de armar");
        case ArmStatus::refusedByGate: break;
    }
    // Reached only for a refusal by the gate. A missing gate outcome counts as allowed and so
    // gives no text.
    switch (c.refusal()->gate.value_or(SoundGateOutcome::allowed)) {
        case SoundGateOutcome::allowed: return std::nullopt;
        case SoundGateOutcome::blockedByMeasurement:
            return pick("Measurement is open: Kivo DJ cannot play", "La medición está abierta: Kivo DJ no reproduce",
                        "A medição está aberta: a Kivo DJ não toca");
        case SoundGateOutcome::needsConfirmation:
            return pick("Confirm the sound on the device speaker first",
                        "Confirma antes el sonido del altavoz del aparato",
                        "Confirme o som do alto-falante do aparelho antes");
        case SoundGateOutcome::blockedAfterDrop:
            return pick("Sound is blocked after the Bluetooth drop", "Sonido bloqueado tras la caída del Bluetooth",
                        "Som travado depois da queda do Bluetooth");
        case SoundGateOutcome::sessionFailed:
            return pick("The audio output could not be prepared", "No se pudo preparar la salida de audio",
                        "Não foi possível preparar a saída do som");
    }
    return std::nullopt;
}

}  // namespace quorvalen
