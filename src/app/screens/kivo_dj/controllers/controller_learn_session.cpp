/*
 * Learns which control should trigger an action. start installs receive as the dispatcher's
 * learner; the first message is held until a second from the same control arrives or the timer
 * runs out. The two values tell the control's type, and the result is saved, refused or parked as
 * a conflict until resolveConflict. A generation number, raised by each stop, keeps a late save
 * from changing the stage of a newer attempt.
 */
#include "screens/kivo_dj/controllers/controller_learn_session.h"

#include <QPointer>

#include "core/async/detach.h"
#include "screens/kivo_dj/controllers/controller_dispatcher.h"
#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/controllers/soft_takeover.h"

namespace quorvalen {

namespace {

// The panic action has its own rules below: learning another action cannot take over its control,
// and it cannot be learned while the map already has a control for it.
const QString kLearnPanic = QStringLiteral("kivo.panic");

// The encoding is set only for relative controls.
struct Classified {
    ControlType type;
    std::optional<RelativeEncoding> encoding;
};

// The kind of control a pair of values tells; none when it cannot be told.
std::optional<Classified> classify(const MidiEvent& first, int second, bool relativeTarget) {
    const int a = first.data2;
    const int b = second;
    // Messages other than control changes count as buttons whatever their values.
    if (first.kind != MidiKind::controlChange) return Classified{ControlType::button, std::nullopt};
    if (relativeTarget) {
        // Single steps in both directions tell the encodings apart. 65 and 63 lie one either side
        // of 64; 127 is -1 in seven-bit two's complement; 65 is a sign bit of 64 plus 1. Another
        // pair, such as 2 then 127, gives none and leads to a retry.
        if (a == 65 && b == 63) return Classified{ControlType::relative, RelativeEncoding::offset64};
        if (a == 1 && b == 127) return Classified{ControlType::relative, RelativeEncoding::twosComplement};
        if (a == 1 && b == 65) return Classified{ControlType::relative, RelativeEncoding::signMagnitude};
        return std::nullopt;
    }
    // A button starts high and then goes low or repeats: 127 then 0, or 127 then 127. A low start
    // or two different high values mean a position: 20 then 21, or 100 then 101. Equal low values,
    // such as 20 then 20, tell nothing.
    if (a < 64 || (b > 63 && b != a)) {
        if (a == b) return std::nullopt;
        return Classified{ControlType::position, std::nullopt};
    }
    return Classified{ControlType::button, std::nullopt};
}

}  // namespace

ControllerLearnSession::ControllerLearnSession(ControllerDispatcher& dispatcher, MapsGetter maps, Save save,
                                               SoftTakeover& takeover, Scheduler& scheduler)
    : dispatcher_(dispatcher), maps_(std::move(maps)), save_(std::move(save)), takeover_(takeover), scheduler_(scheduler) {}

ControllerLearnSession::~ControllerLearnSession() { timer_.cancel(); }

void ControllerLearnSession::notify() {
    if (!disposed_) emit stageChanged();
}

void ControllerLearnSession::setStage(ControllerLearnStage stage) {
    stage_ = stage;
    notify();
}

// The timer runs only for a held first message, so the two are dropped together.
void ControllerLearnSession::forgetFirst() {
    timer_.cancel();
    first_.reset();
}

void ControllerLearnSession::start(const QString& actionId, std::optional<QString> model) {
    if (disposed_) return;
    // Must come before the target is set, because stop clears it. It also raises the generation,
    // so a save still running from the last attempt no longer sets the stage.
    stop();
    target_ = actionId;
    model_ = std::move(model);
    // The destructor does not clear the learner, so the dispatcher may call this function after
    // the session is gone.
    QPointer<ControllerLearnSession> self(this);
    dispatcher_.setLearner([self](const MidiEvent& event) {
        if (self) self->receive(event);
    });
}

void ControllerLearnSession::stop() {
    ++generation_;
    forgetFirst();
    pendingConflict_.reset();
    target_.reset();
    model_.reset();
    dispatcher_.clearLearner();
    setStage(ControllerLearnStage::idle);
}

void ControllerLearnSession::dispose() {
    if (disposed_) return;
    // Runs before disposed_ is set, so listeners still hear the change to idle.
    stop();
    disposed_ = true;
}

void ControllerLearnSession::receive(const MidiEvent& event) {
    if (!target_ || disposed_) return;
    if (model_ && *model_ != event.model()) return;
    // Messages are ignored in these stages. After a retry, refusal or failed save, the next
    // message begins a new attempt without another start.
    if (stage_ == ControllerLearnStage::saving || stage_ == ControllerLearnStage::conflict ||
        stage_ == ControllerLearnStage::saved)
        return;
    if (event.kind == MidiKind::unsupported) {
        forgetFirst();
        return setStage(ControllerLearnStage::unsupported);
    }
    const MidiControlId control = MidiControlId::of(event);
    const ControllerMap map = maps_().mapFor(event.model());
    const ControllerBinding* present = map.bindingOf(control);
    if (present && present->actionId == kLearnPanic && *target_ != kLearnPanic) {
        forgetFirst();
        conflicting_ = kLearnPanic;
        return setStage(ControllerLearnStage::panicProtected);
    }
    // Refused even when the message comes from the control that already has panic.
    if (*target_ == kLearnPanic && map.controlOf(kLearnPanic)) {
        forgetFirst();
        return setStage(ControllerLearnStage::panicAlreadyMapped);
    }
    const KivoAction* target = KivoActionCatalog::byId(*target_);
    if (!first_) {
        first_ = event;
        timer_.cancel();
        QPointer<ControllerLearnSession> self(this);
        timer_ = scheduler_.singleShot(kSecondMessageTimeout, [self] {
            if (!self) return;
            self->first_.reset();
            self->setStage(ControllerLearnStage::retry);
        });
        const bool relative = target && target->accepts.relative && event.kind == MidiKind::controlChange;
        return setStage(relative ? ControllerLearnStage::turnLeft : ControllerLearnStage::secondMessage);
    }
    // A message from another input or control is skipped, while the first stays held and its timer
    // keeps running.
    if (first_->sessionInput() != event.sessionInput() || MidiControlId::of(*first_) != control) return;
    // Copied because forgetFirst empties first_.
    const MidiEvent first = *first_;
    forgetFirst();
    const auto classified = classify(first, event.data2, target && target->accepts.relative);
    if (!classified) return setStage(ControllerLearnStage::retry);
    // An action id missing from the catalog also ends here.
    if (!target || !target->accepts.acceptsControl(classified->type, control.message))
        return setStage(ControllerLearnStage::incompatible);
    const ControllerBinding binding{*target_, classified->type, classified->encoding};
    // Learning the same action again on its own control is no conflict and is saved directly.
    if (present && present->actionId != *target_) {
        conflicting_ = present->actionId;
        pendingConflict_ = std::pair{event, binding};
        return setStage(ControllerLearnStage::conflict);
    }
    persist(event, binding);
}

void ControllerLearnSession::resolveConflict(bool replace) {
    if (stage_ != ControllerLearnStage::conflict || !pendingConflict_) return;
    // Taking the pending pair out means a conflict is resolved once. If it is dropped, the target
    // and learner remain, so another control can be tried.
    const auto pending = *std::exchange(pendingConflict_, std::nullopt);
    if (replace)
        persist(pending.first, pending.second);
    else
        setStage(ControllerLearnStage::idle);
}

void ControllerLearnSession::persist(const MidiEvent& event, const ControllerBinding& binding) {
    const int generation = generation_;
    const MidiControlId control = MidiControlId::of(event);
    // The panic rules are checked again on fresh maps, since these may have changed while a
    // conflict waited for an answer.
    const ControllerMap map = maps_().mapFor(event.model());
    const ControllerBinding* present = map.bindingOf(control);
    if (present && present->actionId == kLearnPanic && binding.actionId != kLearnPanic)
        return setStage(ControllerLearnStage::panicProtected);
    if (binding.actionId == kLearnPanic) {
        const auto panicControl = map.controlOf(kLearnPanic);
        if (panicControl && *panicControl != control) return setStage(ControllerLearnStage::panicAlreadyMapped);
    }
    saving_ = true;
    setStage(ControllerLearnStage::saving);
    detach(runSave(event, binding, generation), "controller_learn");
}

// The event and binding are taken by value because the coroutine outlives the references persist
// was given.
QCoro::Task<void> ControllerLearnSession::runSave(MidiEvent event, ControllerBinding binding, int generation) {
    QPointer<ControllerLearnSession> self(this);
    bool saved = true;
    try {
        co_await save_(MidiControlId::of(event), binding);
    } catch (...) {
        saved = false;
    }
    // The session may have been destroyed during the save, so this check comes before members are
    // touched.
    if (!self) co_return;
    // Done even if learning was stopped meanwhile, because the binding has been saved either way.
    if (saved) takeover_.reset(event.sessionInput(), MidiControlId::of(event));
    saving_ = false;
    if (disposed_) co_return;
    // If stop ran during the save, the generations differ and the stage is left alone. The signal
    // is still sent because isSaving has changed.
    if (generation == generation_)
        setStage(saved ? ControllerLearnStage::saved : ControllerLearnStage::saveFailed);
    else
        notify();
}

}  // namespace quorvalen
