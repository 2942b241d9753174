/*
 * Passes the effect controls' actions to the engine for the selected deck and tells the widgets
 * when to redraw. Actions go straight to the engine, while state is read back from the snapshots,
 * so a toggle shows once a later snapshot carries it. A held repeat remembers its own deck, so
 * that the release reaches the deck that was pressed.
 */
#include "screens/kivo_dj/fx/effects_controller.h"

#include <QGuiApplication>
#include <algorithm>

#include "screens/kivo_dj/services/kivo_deck_effects.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

EffectsController::EffectsController(KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots)
    : engine_(engine), snapshots_(snapshots) {
    key_ = snapshots_.addListener([this] { onSnapshot(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) { onLifecycle(appLifecycleStateFor(state)); });
}

EffectsController::~EffectsController() {
    QObject::disconnect(lifecycle_);
    snapshots_.removeListener(key_);
}

bool EffectsController::cleanActive() const {
    const KivoSnapshot& s = snapshots_.value();
    for (DeckId deck : kBothDecks) {
        // effects() fails on a deck without an effects reading, so such a deck is skipped first.
        if (!s.deck(deck).hasEffects()) continue;
        const DeckEffectsReading& r = s.deck(deck).effects();
        if (r.tailsSounding || r.repeatHeld) return true;
        for (EffectKind kind : kEffectKinds)
            if (r.isOn(kind)) return true;
    }
    return false;
}

void EffectsController::selectDeck(DeckId deck) {
    if (disposed_ || deck == selected_) return;
    // Lets go on the old deck before the selection moves, so no repeat keeps sounding on a deck
    // the controls have left.
    if (repeatDeck_) releaseRepeat();
    selected_ = deck;
    emit changed();
}

void EffectsController::toggleEffect(EffectKind kind) {
    const bool on = reading().isOn(kind);
    engine_.effects(selected_).setEffect(kind, !on);
    awaitingFollowUp_ = selected_;
}

QList<double> EffectsController::divisions() const { return engine_.effects(selected_).divisions(); }

void EffectsController::stepDivision(std::size_t slot, int step) {
    const QList<double> offered = divisions();
    // A current value that isn't among the offered ones gives -1 and nothing happens. Of step,
    // just the sign counts: with 0.25, 0.5 and 1 offered and 0.5 set, a step of -3 gives 0.25, and
    // a further step down is clamped to the same place and sends nothing.
    const qsizetype at = offered.indexOf(reading().divisionBeats.at(slot));
    if (at < 0 || step == 0) return;
    const qsizetype next = std::clamp<qsizetype>(at + (step < 0 ? -1 : 1), 0, offered.size() - 1);
    if (next != at) engine_.effects(selected_).setDivision(slot, offered[next]);
}

void EffectsController::holdRepeat() {
    engine_.effects(selected_).holdRepeat();
    repeatDeck_ = selected_;
}

void EffectsController::releaseRepeat() {
    const DeckId deck = repeatDeck_.value_or(selected_);
    repeatDeck_.reset();
    engine_.effects(deck).releaseRepeat();
}

void EffectsController::clean() {
    for (DeckId deck : kBothDecks) engine_.effects(deck).clean();
}

void EffectsController::onSnapshot() {
    if (disposed_) return;
    if (!awaitingFollowUp_) {
        emit changed();
        return;
    }
    const DeckId deck = *awaitingFollowUp_;
    // Cleared before followUp(), so a snapshot published from inside that call would not ask for a
    // second one.
    awaitingFollowUp_.reset();
    engine_.effects(deck).followUp();
    // The snapshot that brought the follow-up also shows the change; an equal next one would not notify.
    emit changed();
}

void EffectsController::onLifecycle(AppLifecycleState state) {
    if (disposed_ || state == AppLifecycleState::resumed) return;
    releaseBoth();
}

void EffectsController::releaseBoth() {
    repeatDeck_.reset();
    // A deck without an effects reading has nothing held.
    for (DeckId deck : kBothDecks)
        if (snapshots_.value().deck(deck).hasEffects()) engine_.effects(deck).releaseRepeat();
}

void EffectsController::dispose() {
    if (disposed_) return;
    // Set first, so snapshots and lifecycle changes are ignored while the held repeats are let go.
    disposed_ = true;
    snapshots_.removeListener(key_);
    QObject::disconnect(lifecycle_);
    releaseBoth();
}

}  // namespace quorvalen
