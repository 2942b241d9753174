/*
 * Builds the fixed list of actions from two tables and finds actions by id. An id is the scope's
 * name, a dot and the entry's name, as in "deckA.play" or "kivo.panic". The list and the hash over
 * it are each built on first use and then kept; the hash points into the list, which is why the
 * list must stay unchanged. acceptsControl decides whether an action can take a given type of
 * control and message.
 */
#include "screens/kivo_dj/controllers/kivo_action_catalog.h"

#include <QHash>

namespace quorvalen {

namespace {

// These initialisers are positional: button mode, position, relative, pitch bend. Reordering the
// fields of ActionAccepts would change their meaning.
const ActionAccepts kPress{ButtonMode::press};
const ActionAccepts kToggle{ButtonMode::toggle};
const ActionAccepts kHold{ButtonMode::hold};
const ActionAccepts kPosition{std::nullopt, true};
const ActionAccepts kRelative{std::nullopt, false, true};
const ActionAccepts kNudgeWheel{std::nullopt, false, true, true};

// The name carries no scope, and accepts points to one of the shared constants above, which
// buildAll copies into each action.
struct Entry {
    const char* name;
    const ActionAccepts* accepts;
};

// Each of the 30 entries yields two actions, one per deck. The names become part of the ids in the
// stored controller maps, so after a rename the old bindings no longer read.
const Entry kDeckEntries[] = {
    {"play", &kToggle},       {"cue", &kHold},          {"sync", &kToggle},         {"volume", &kPosition},
    {"gain", &kPosition},     {"eqBass", &kPosition},   {"eqMid", &kPosition},      {"eqTreble", &kPosition},
    {"cutBass", &kToggle},    {"cutMid", &kToggle},     {"cutTreble", &kToggle},    {"filter", &kPosition},
    {"tempo", &kPosition},    {"keyLock", &kToggle},    {"nudge", &kNudgeWheel},    {"nudgeBack", &kHold},
    {"nudgeForward", &kHold}, {"scratchArm", &kToggle}, {"scratch", &kRelative},    {"point1", &kPress},
    {"point2", &kPress},      {"point3", &kPress},      {"point4", &kPress},        {"loop", &kPress},
    {"loopHalf", &kPress},    {"loopDouble", &kPress},  {"jumpBack", &kPress},      {"jumpForward", &kPress},
    {"load", &kPress},        {"headphones", &kToggle},
};

const Entry kDeskEntries[] = {
    {"crossfader", &kPosition}, {"master", &kPosition},     {"panic", &kPress},         {"headphonesMix", &kPosition},
    {"fxFilter", &kPress},      {"fxEcho", &kPress},        {"fxReverb", &kPress},      {"fxFlanger", &kPress},
    {"fxBeatRepeat", &kHold},   {"fxBrake", &kPress},       {"fxOnA", &kToggle},        {"fxOnB", &kToggle},
    {"fxMix", &kPosition},      {"fxClean", &kPress},       {"jingleSiren", &kPress},   {"jingleHorn", &kPress},
    {"jingleCall", &kPress},    {"jingleVolume", &kPosition}, {"listUp", &kPress},      {"listDown", &kPress},
    {"listScroll", &kRelative}, {"autoTransition", &kToggle},
};

QList<KivoAction> buildAll() {
    QList<KivoAction> actions;
    // The outer loop runs over the decks, so all actions of deck a come before those of deck b.
    for (KivoActionScope scope : {KivoActionScope::deckA, KivoActionScope::deckB})
        for (const Entry& entry : kDeckEntries)
            actions.append({kivoActionScopeName(scope) + QLatin1Char('.') + QLatin1String(entry.name), scope, *entry.accepts});
    for (const Entry& entry : kDeskEntries)
        actions.append({QStringLiteral("kivo.") + QLatin1String(entry.name), KivoActionScope::kivo, *entry.accepts});
    return actions;
}

}  // namespace

QString kivoActionScopeName(KivoActionScope scope) {
    switch (scope) {
        case KivoActionScope::deckA: return QStringLiteral("deckA");
        case KivoActionScope::deckB: return QStringLiteral("deckB");
        case KivoActionScope::kivo: break;
    }
    return QStringLiteral("kivo");
}

std::optional<DeckId> deckOfScope(KivoActionScope scope) {
    if (scope == KivoActionScope::deckA) return DeckId::a;
    if (scope == KivoActionScope::deckB) return DeckId::b;
    return std::nullopt;
}

bool ActionAccepts::acceptsControl(ControlType type, MidiMessage message) const {
    // Pitch bend is judged apart from the other messages, and only as a button type. So "nudge"
    // takes a pitch bend as a button although it has no button mode, and refuses other messages of
    // that type.
    if (message == MidiMessage::pitchBend) return pitchBend && type == ControlType::button;
    switch (type) {
        case ControlType::button: return buttonMode.has_value();
        case ControlType::position: return position;
        case ControlType::relative: return relative;
    }
    return false;
}

const QList<KivoAction>& KivoActionCatalog::all() {
    static const QList<KivoAction> actions = buildAll();
    return actions;
}

const KivoAction* KivoActionCatalog::byId(const QString& id) {
    // The pointers stay valid because all() returns the same constant list each time. The hash is
    // built once, on the first lookup.
    static const QHash<QString, const KivoAction*> table = [] {
        QHash<QString, const KivoAction*> made;
        for (const KivoAction& action : all()) made.insert(action.id, &action);
        return made;
    }();
    // An unknown id gives nullptr, which callers use as the test for a valid id.
    return table.value(id, nullptr);
}

}  // namespace quorvalen
