/*
 * Turns MIDI events into calls on the action invoker, using the control map of the device they
 * came from. Buttons and the pitch wheel act at once, while positions and relative steps are
 * queued and handled together by one flush() in a later pass of the event loop. What is held down,
 * where a wheel stands and what is queued are stored per session input and control, so
 * releaseSession() can undo one device without touching the others. Events that lead to no action
 * are in many cases reported through the ignored signal with a reason. dispose() ends what is held
 * and then stops further handling.
 */
#include "screens/kivo_dj/controllers/controller_dispatcher.h"

#include <QPointer>
#include <algorithm>

#include "screens/kivo_dj/controllers/soft_takeover.h"

namespace quorvalen {

namespace {

const QString kPanic = QStringLiteral("kivo.panic");
const QString kListScroll = QStringLiteral("kivo.listScroll");

// A note-on with velocity 0 counts as a note-off, as MIDI allows. Controllers used as buttons
// split in the middle: 63 is a release, 64 a press.
bool isRelease(const MidiEvent& event) {
    return event.kind == MidiKind::noteOff || (event.kind == MidiKind::noteOn && event.data2 == 0) ||
           (event.kind == MidiKind::controlChange && event.data2 < 64);
}

// A linear search, because the queues are kept in order of first arrival and not sorted by key.
template <typename Entries, typename K>
auto findKey(Entries& entries, const K& key) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

QString controllerIgnoredReasonName(ControllerIgnoredReason reason) {
    switch (reason) {
        case ControllerIgnoredReason::disabled: return QStringLiteral("disabled");
        case ControllerIgnoredReason::unmapped: return QStringLiteral("unmapped");
        case ControllerIgnoredReason::unavailable: return QStringLiteral("unavailable");
        case ControllerIgnoredReason::loose: return QStringLiteral("loose");
        // Leaves the switch so that this reason and a value outside the enum share the final
        // return.
        case ControllerIgnoredReason::ownerRefused: break;
    }
    return QStringLiteral("ownerRefused");
}

ControllerDispatcher::ControllerDispatcher(KivoActionInvoker& invoker, EnabledTest enabled, MapLookup mapFor,
                                           SoftTakeover& takeover)
    : invoker_(invoker), enabled_(std::move(enabled)), mapFor_(std::move(mapFor)), takeover_(takeover) {}

void ControllerDispatcher::report(const MidiEvent& event, ControllerIgnoredReason reason, const QString& detail) {
    if (!disposed_) emit ignored({event, reason, detail});
}

// The refusal may arrive after the dispatcher is gone, so the callback holds a guarded pointer and
// its own copy of the event.
KivoActionInvoker::Refusal ControllerDispatcher::refusalFor(const MidiEvent& event) {
    QPointer<ControllerDispatcher> self(this);
    return [self, event](const QString& reason) {
        if (self) self->report(event, ControllerIgnoredReason::ownerRefused, reason);
    };
}

void ControllerDispatcher::handle(const MidiEvent& event) {
    if (disposed_) return;
    if (!enabled_(event.stableKey())) return report(event, ControllerIgnoredReason::disabled);
    if (event.kind == MidiKind::unsupported) {
        if (learner_) learner_(event);
        return;
    }
    const Key key{event.sessionInput(), MidiControlId::of(event)};
    inputsSeen_.insert(event.sessionInput());
    // A held control is released before the map or the learner is consulted. An action begun by a
    // press therefore ends even if the control was remapped or learning began in the meantime.
    if (isRelease(event) && held_.count(key)) return release(key);
    // The binding points into this local copy of the map, so it must not be kept beyond this call.
    const ControllerMap map = mapFor_(event.model());
    const ControllerBinding* binding = map.bindingOf(key.second);
    if (learner_) {
        // The learner is copied before the call because it may replace or clear learner_ while it
        // runs. Learning takes the event away from its action, except for panic, which still
        // works.
        const Learner learner = learner_;
        learner(event);
        if (!binding || binding->actionId != kPanic) return;
    }
    // A wheel that is off centre goes on even when its binding is gone, so that its return can
    // still end the nudge it started.
    if (event.kind == MidiKind::pitchBend && wheels_.count(key)) return wheel(key, event, binding);
    if (!binding) return report(event, ControllerIgnoredReason::unmapped);
    const KivoAction* action = KivoActionCatalog::byId(binding->actionId);
    if (!action || !action->accepts.acceptsControl(binding->type, key.second.message))
        return report(event, ControllerIgnoredReason::unavailable);
    if (event.kind == MidiKind::pitchBend) return wheel(key, event, binding);
    if (binding->type == ControlType::position || binding->type == ControlType::relative) {
        if (event.kind != MidiKind::controlChange) return;
        if (binding->type == ControlType::position) {
            auto queued = findKey(queuedPositions_, key);
            if (queued == queuedPositions_.end()) {
                queuedPositions_.push_back({key, {}});
                queued = std::prev(queuedPositions_.end());
            }
            // The values are all kept, not just the newest, because flush() passes them to the
            // takeover in order.
            queued->second.emplace_back(event, binding->actionId);
        } else {
            auto queued = findKey(queuedRelatives_, key);
            if (queued == queuedRelatives_.end()) {
                queuedRelatives_.push_back({key, QueuedRelative{event, binding->actionId, 0}});
                queued = std::prev(queuedRelatives_.end());
            }
            if (binding->encoding) {
                // Steps add up until the flush, so +1, +1 and -1 become a single step of 1. The
                // newest event and action id replace the older ones, for the checks and reports
                // made there.
                queued->second.steps += relativeStepsOf(*binding->encoding, event.data2);
                queued->second.event = event;
                queued->second.actionId = binding->actionId;
            }
        }
        return scheduleFlush();
    }
    // A release that reaches this point belongs to a control that holds nothing, such as a toggle
    // or press button being let go.
    if (isRelease(event)) return;
    if (!invoker_.availableNow(action->id)) return report(event, ControllerIgnoredReason::unavailable);
    pressButton(key, event, *action);
}

// The action must have a button mode, as it is read here without a check. Just the hold mode
// records the key in held_, so the other two need no release.
void ControllerDispatcher::pressButton(const Key& key, const MidiEvent& event, const KivoAction& action) {
    switch (*action.accepts.buttonMode) {
        case ButtonMode::hold: {
            // If the key is already held, the stored action stays and is the one begun again, so
            // that release() ends the same action that was started.
            const auto [entry, inserted] = held_.try_emplace(key, Held{action.id, event});
            invoker_.begin(entry->second.actionId, refusalFor(event));
            return;
        }
        case ButtonMode::toggle: {
            const auto remembered = toggleMemory_.find(action.id);
            // The remembered wish comes before isOn(), whose answer may lag behind. With the
            // action off, two quick taps ask for on and then off, even if isOn() still says off at
            // the second. The memory belongs to the action, so two buttons mapped to it share it.
            const bool current = remembered != toggleMemory_.end() ? remembered->second : invoker_.isOn(action.id);
            const bool wanted = !current;
            toggleMemory_[action.id] = wanted;
            const int generation = ++toggleCounter_;
            toggleGenerations_[action.id] = generation;
            QPointer<ControllerDispatcher> self(this);
            const QString id = action.id;
            auto refused = [self, event, id, generation](const QString& reason) {
                if (!self) return;
                const auto it = self->toggleGenerations_.find(id);
                // A late refusal may only undo its own press. If press 7 is refused after press 8,
                // the numbers differ and the memory of press 8 stays; the refusal is still
                // reported.
                if (it != self->toggleGenerations_.end() && it->second == generation) self->toggleMemory_.erase(id);
                self->report(event, ControllerIgnoredReason::ownerRefused, reason);
            };
            if (wanted)
                invoker_.turnOn(action.id, refused);
            else
                invoker_.turnOff(action.id, refused);
            return;
        }
        case ButtonMode::press: invoker_.begin(action.id, refusalFor(event)); return;
    }
}

// Acts only when the wheel changes side. Centre, forward, forward, back begins the forward nudge,
// does nothing, then ends it and begins the other. An event without a side counts as centre.
void ControllerDispatcher::wheel(const Key& key, const MidiEvent& event, const ControllerBinding* binding) {
    const auto known = wheels_.find(key);
    const PitchSide previous = known != wheels_.end() ? known->second : PitchSide::center;
    const PitchSide side = event.pitchSide.value_or(PitchSide::center);
    if (previous == side) return;
    if (previous != PitchSide::center) release(key);
    // Forgotten before the checks below, so if the new nudge cannot start, the wheel counts as
    // centred and its next event off centre tries again.
    wheels_.erase(key);
    if (side == PitchSide::center || !binding) return;
    const KivoAction* action = KivoActionCatalog::byId(binding->actionId);
    if (!action || !action->accepts.pitchBend || !deckOfScope(action->scope)) return;
    const QString nudge = kivoActionScopeName(action->scope) +
                          (side == PitchSide::forward ? QStringLiteral(".nudgeForward") : QStringLiteral(".nudgeBack"));
    if (!invoker_.availableNow(nudge)) return report(event, ControllerIgnoredReason::unavailable);
    // The nudge is stored like a held button, which lets release() and releaseSession() end it the
    // same way.
    held_.insert_or_assign(key, Held{nudge, event});
    wheels_[key] = side;
    invoker_.begin(nudge, refusalFor(event));
}

// Ends the action when the last control holding it lets go: with two pads on one action, the first
// release changes nothing. The id is copied because erasing destroys the entry, and the entry goes
// first so that it does not count itself.
void ControllerDispatcher::release(const Key& key) {
    const auto found = held_.find(key);
    if (found == held_.end()) return;
    const QString actionId = found->second.actionId;
    held_.erase(found);
    for (const auto& [other, held] : held_)
        if (held.actionId == actionId) return;
    invoker_.end(actionId);
}

void ControllerDispatcher::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // The queued call lets further events join the same batch, and the flag keeps it to one flush
    // per batch.
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void ControllerDispatcher::flush() {
    flushScheduled_ = false;
    if (disposed_) return;
    // The queues are emptied before the invoker is called, so events that arrive during the flush
    // form a new batch with its own flush.
    const auto positions = std::exchange(queuedPositions_, {});
    const auto relatives = std::exchange(queuedRelatives_, {});
    for (const auto& [key, entries] : positions) {
        const auto& [newest, actionId] = entries.back();
        // Tested again, as the device may have been disabled since the event was queued.
        if (!enabled_(newest.stableKey())) {
            report(newest, ControllerIgnoredReason::disabled);
            continue;
        }
        if (!invoker_.availableNow(actionId)) {
            report(newest, ControllerIgnoredReason::unavailable);
            continue;
        }
        bool caught = false;
        // The values go through in order with the last one marked, and the result for that last
        // one decides whether the control is reported as loose.
        for (std::size_t i = 0; i < entries.size(); ++i)
            caught = takeover_.apply(entries[i].second, key.second, invoker_, i + 1 == entries.size(), key.first,
                                     entries[i].first.data2);
        if (!caught) report(newest, ControllerIgnoredReason::loose);
    }
    for (const auto& [key, queued] : relatives) {
        // Turns that cancelled out, or a binding without an encoding, leave zero steps and end
        // here without a report.
        if (queued.steps == 0) continue;
        if (!enabled_(queued.event.stableKey())) {
            report(queued.event, ControllerIgnoredReason::disabled);
        } else if (!invoker_.availableNow(queued.actionId)) {
            report(queued.event, ControllerIgnoredReason::unavailable);
        } else if (queued.actionId == kListScroll) {
            invoker_.scroll(queued.steps);
        }
    }
}

// Drops the remembered wishes, so the next toggle asks isOn() again. The counter keeps running, so
// a refusal from before the snapshot cannot match a later press.
void ControllerDispatcher::onSnapshot() {
    toggleMemory_.clear();
    toggleGenerations_.clear();
}

void ControllerDispatcher::releaseSession(const QString& sessionInput) {
    // The keys are gathered first because release() erases from held_, which must not happen
    // during the loop over it.
    std::vector<Key> heldKeys;
    for (const auto& [key, held] : held_)
        if (key.first == sessionInput) heldKeys.push_back(key);
    for (const Key& key : heldKeys) release(key);
    std::erase_if(wheels_, [&](const auto& entry) { return entry.first.first == sessionInput; });
    // Values still queued for this session are dropped, not applied.
    std::erase_if(queuedPositions_, [&](const auto& entry) { return entry.first.first == sessionInput; });
    std::erase_if(queuedRelatives_, [&](const auto& entry) { return entry.first.first == sessionInput; });
    takeover_.resetSession(sessionInput);
    inputsSeen_.remove(sessionInput);
}

void ControllerDispatcher::releaseAll() {
    // Works on a copy, since releaseSession() removes its input from the set.
    const QSet<QString> seen = inputsSeen_;
    for (const QString& input : seen) releaseSession(input);
}

void ControllerDispatcher::dispose() {
    if (disposed_) return;
    // Runs before the flag is set, because report() is silent afterwards and a refusal raised
    // while releasing would be lost. A flush still queued finds the flag and returns.
    releaseAll();
    disposed_ = true;
}

}  // namespace quorvalen
