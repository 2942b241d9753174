/*
 * Links one deck's loop controls to the engine and to a listenable snapshot. Reads and commands
 * first check that the current snapshot has features for the deck; commands then go straight to
 * the engine, and their effect comes back through a later snapshot. The listener compares each
 * snapshot with the last features seen and signals only a difference.
 */
#include "screens/kivo_dj/deck/deck_controls_controller.h"

#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

namespace {

std::optional<DeckFeaturesReading> featuresOf(const KivoSnapshot& snapshot, DeckId deck) {
    if (!snapshot.hasDeckFeatures(deck)) return std::nullopt;
    return snapshot.deckFeatures(deck);
}

}  // namespace

// last_ starts from the current snapshot, so a first notification with the same features emits
// nothing.
DeckControlsController::DeckControlsController(DeckId deck, KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots)
    : deck_(deck), engine_(engine), snapshots_(snapshots), last_(featuresOf(snapshots.value(), deck)) {
    key_ = snapshots_.addListener([this] { changed(); });
}

DeckControlsController::~DeckControlsController() { dispose(); }

DeckFeaturesReading DeckControlsController::reading() const {
    const KivoSnapshot& snapshot = snapshots_.value();
    if (snapshot.hasDeckFeatures(deck_)) return snapshot.deckFeatures(deck_);
    // Index -1 makes selectedBeats() return none.
    DeckFeaturesReading none;
    none.selectedLoopIndex = -1;
    return none;
}

QList<double> DeckControlsController::beats() const {
    if (!snapshots_.value().hasDeckFeatures(deck_)) return {};
    return engine_.loopBeats(deck_);
}

// The lengths come from the engine and the index from the snapshot, so the index is checked
// against the list: 4 with four lengths gives none.
std::optional<double> DeckControlsController::selectedBeats() const {
    const QList<double> offered = beats();
    const int index = selectedIndex();
    if (index < 0 || index >= offered.size()) return std::nullopt;
    return offered[index];
}

void DeckControlsController::chooseLength(int index) {
    if (snapshots_.value().hasDeckFeatures(deck_)) engine_.setLoopLength(deck_, index);
}

void DeckControlsController::toggleLoop() {
    if (snapshots_.value().hasDeckFeatures(deck_)) engine_.toggleLoop(deck_);
}

void DeckControlsController::changed() {
    if (disposed_) return;
    auto next = featuresOf(snapshots_.value(), deck_);
    if (next == last_) return;
    // Stored before the signal, so a slot that leads back into changed() finds nothing new.
    last_ = std::move(next);
    emit featuresChanged();
}

void DeckControlsController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    snapshots_.removeListener(key_);
}

}  // namespace quorvalen
