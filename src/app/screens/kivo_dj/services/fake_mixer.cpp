/*
 * Stores mixer positions per channel and reports them with their meter zones. Setters for
 * positions check the value before they write. Volume and crossfader moves also count as the user
 * taking over, which cancels an armed automation.
 */
#include "screens/kivo_dj/services/fake_mixer.h"

#include <cmath>

#include "screens/kivo_dj/services/kivo_engine_arguments.h"

namespace quorvalen {

namespace {

void check(double value, double minimum, const char* name) { checkEnginePosition(value, minimum, name); }

ChannelReading readingOf(const FakeMixer::Channel& c) {
    return ChannelReading{c.gain, c.volume, c.eq, c.kills, c.filter, c.level, meterZoneOf(c.level)};
}

}  // namespace

// Only an armed automation is cancelled, so a second move finds it cancelled and is not counted
// again. A running one is left to endAutomation, which the engine calls when it aborts the
// transition.
void FakeMixer::userTookControls() {
    if (automation == AutomationState::armed) {
        automation = AutomationState::cancelled;
        ++automationCounter;
    }
}

void FakeMixer::setVolume(DeckId deck, double position) {
    check(position, 0, "position");
    // Comes after the check, so a rejected value does not cancel the automation.
    userTookControls();
    channel(deck).volume = position;
}

void FakeMixer::setCrossfader(double position) {
    check(position, 0, "position");
    userTookControls();
    crossfader = position;
}

void FakeMixer::setGain(DeckId deck, double offsetPosition) {
    // Offsets, EQ and filter have a minimum of -1 with 0 as the neutral default, while volume and
    // crossfader start at 0.
    check(offsetPosition, -1, "offsetPosition");
    channel(deck).gain = offsetPosition;
    channel(deck).gainSource = GainSource::manual;
}

void FakeMixer::setEqBand(DeckId deck, EqBand band, double position) {
    check(position, -1, "position");
    channel(deck).eq[std::size_t(band)] = position;
}

void FakeMixer::setFilter(DeckId deck, double position) {
    check(position, -1, "position");
    channel(deck).filter = position;
}

void FakeMixer::setEqKill(DeckId deck, EqBand band, KillState state) { channel(deck).kills[std::size_t(band)] = state; }

void FakeMixer::endAutomation() {
    // Cancelled is left out on purpose: the reading keeps showing that the user took over until
    // the next arming.
    if (automation == AutomationState::armed || automation == AutomationState::running)
        automation = AutomationState::idle;
}

MixerReading FakeMixer::read() const {
    MixerReading reading;
    reading.channelA = readingOf(channels[0]);
    reading.channelB = readingOf(channels[1]);
    reading.crossfader = crossfader;
    reading.automation = automation;
    reading.masterLevel = masterLevel;
    // Zones are derived from the levels at each read, so they cannot fall out of step with them.
    reading.masterZone = meterZoneOf(masterLevel);
    return reading;
}

}  // namespace quorvalen
