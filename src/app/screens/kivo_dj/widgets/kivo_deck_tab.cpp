/*
 * Ties a tab to one deck: its first showing opens that deck in the mixer, and refresh() runs on
 * following, on each notification and on a deck change.
 */
#include "screens/kivo_dj/widgets/kivo_deck_tab.h"

#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen {

KivoDeckTab::KivoDeckTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent)
    : QWidget(parent), mixer_(mixer), reading_(reading), deck_(deck) {}

KivoDeckTab::~KivoDeckTab() {
    // The listener captures this, so it must not outlive the tab; -1 means follow() never ran.
    if (listener_ >= 0) reading_.removeListener(listener_);
}

void KivoDeckTab::follow() {
    listener_ = reading_.addListener([this] { refresh(); });
    refresh();
}

void KivoDeckTab::showEvent(QShowEvent* event) {
    if (!opened_) {
        opened_ = true;
        mixer_.openTab(deck_);
    }
    QWidget::showEvent(event);
}

void KivoDeckTab::setDeck(DeckId deck) {
    if (deck == deck_) return;
    deck_ = deck;
    // A hidden tab waits for its next showing to open the new deck.
    if (isVisible()) mixer_.openTab(deck_);
    else opened_ = false;
    refresh();
}

}  // namespace quorvalen
