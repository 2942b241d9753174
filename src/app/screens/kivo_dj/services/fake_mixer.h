#pragma once

#include <array>

#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

// The engine double's mixer. Values are checked before anything changes.
class FakeMixer {
public:
    struct Channel {
        double gain = 0;
        GainSource gainSource = GainSource::manual;
        double volume = 1;
        std::array<double, 3> eq{};
        std::array<KillState, 3> kills{};
        double filter = 0;
        double level = 0;  // meter, set by the test controls
    };

    void setVolume(DeckId deck, double position);
    void setCrossfader(double position);
    void setGain(DeckId deck, double offsetPosition);
    void setEqBand(DeckId deck, EqBand band, double position);
    void setFilter(DeckId deck, double position);
    void setEqKill(DeckId deck, EqBand band, KillState state);
    // Ends an armed or running automation; one the user cancelled stays cancelled.
    void endAutomation();
    MixerReading read() const;

    Channel& channel(DeckId deck) { return channels[deckIndex(deck)]; }
    const Channel& channel(DeckId deck) const { return channels[deckIndex(deck)]; }

    std::array<Channel, 2> channels;
    double crossfader = 0.5;
    AutomationState automation = AutomationState::idle;
    int automationCounter = 0;
    double masterLevel = 0;

private:
    void userTookControls();
};

}  // namespace quorvalen
