/*
 * Stores the chosen modules and the hidden deck, and signals only when a call changes one of them.
 */
#include "screens/kivo_dj/state/kivo_layout_state.h"

namespace quorvalen {

void KivoLayoutState::notify() {
    if (!disposed_) emit changed();
}

void KivoLayoutState::setModules(const QSet<KivoModule>& modules) {
    if (modules == modules_) return;
    modules_ = modules;
    notify();
}

void KivoLayoutState::hide(DeckId deck) {
    if (hiddenDeck_ == deck) return;
    hiddenDeck_ = deck;
    notify();
}

void KivoLayoutState::showBothDecks() {
    if (!hiddenDeck_) return;
    hiddenDeck_.reset();
    notify();
}

void KivoLayoutState::swapFullScreenDeck() {
    // With both decks shown this does nothing, since there is no hidden deck to swap.
    if (hiddenDeck_) hide(otherDeck(*hiddenDeck_));
}

}  // namespace quorvalen
