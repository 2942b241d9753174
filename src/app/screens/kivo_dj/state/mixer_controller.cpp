/*
 * Turns drags, steps, zeroing and undo into engine commands, and tells the screen when a value it
 * shows has changed. Equaliser, gain and filter values are first remembered per deck and slot,
 * then sent, and a step starts from the last one sent until the reading catches up or moves
 * elsewhere. Volume, crossfader and kill commands go straight to the engine. Undo needs an earlier
 * openTab for the same deck.
 */
#include "screens/kivo_dj/state/mixer_controller.h"

#include <algorithm>
#include <cmath>

#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

int signOf(int direction) { return direction > 0 ? 1 : direction < 0 ? -1 : 0; }

}  // namespace

MixerController::MixerController(KivoEngine& engine, ListenableValue<MixerReading>& reading)
    : engine_(engine), reading_(reading) {}

void MixerController::setVolume(DeckId deck, double position) { engine_.setVolume(deck, position); }

void MixerController::setCrossfader(double position) { engine_.setCrossfader(position); }

// Each side of zero has its own step count, which must not be zero as it is the divisor. With 12
// below and 6 above, 0.4 gives round(2.4) / 6 = 0.333 and -0.4 gives round(-4.8) / 12 = -0.417.
double MixerController::nearestStep(int below, int above, double position) {
    if (std::isnan(position)) throw KivoArgumentError(QStringLiteral("position"), position, QStringLiteral("is not a number"));
    const double value = std::clamp(position, -1.0, 1.0);
    const int steps = value >= 0 ? above : below;
    return std::round(value * steps) / steps;
}

int MixerController::indexOf(int below, int above, double x) { return int(std::round(x * (x >= 0 ? above : below))); }

// Goes to a step index, moves it by one and converts back. With 12 below and 6 above, a step down
// from 0 gives -1 / 12 and a step up gives 1 / 6; at either end the clamp holds the value. Only
// the sign of direction counts.
double MixerController::steppedFrom(int direction, int below, int above, double x) {
    const int target = std::clamp(indexOf(below, above, x) + signOf(direction), -below, above);
    return target < 0 ? double(target) / below : double(target) / above;
}

double MixerController::valueOf(const ChannelReading& channel, int slot) {
    if (slot == kGainSlot) return channel.gain;
    if (slot == kFilterSlot) return channel.filter;
    return channel.eq[std::size_t(slot)];
}

double MixerController::position(const Key& key, double readingValue) {
    auto found = pending_.find(key);
    if (found == pending_.end()) return readingValue;
    PendingPosition& entry = found->second;
    auto caught = std::find(entry.sent.rbegin(), entry.sent.rend(), readingValue);
    if (caught != entry.sent.rend()) {
        // base() points one past the value found, so the erase takes that value along with the
        // older ones.
        entry.sent.erase(entry.sent.begin(), caught.base());
        entry.base = readingValue;
    } else if (readingValue != entry.base) {
        entry.sent.clear();
    }
    if (!entry.sent.empty()) return entry.sent.back();
    pending_.erase(found);
    return readingValue;
}

void MixerController::remember(const Key& key, double readingValue, double newValue) {
    // Called for its effect on pending_: confirmed or overridden values go before the new one is
    // added.
    position(key, readingValue);
    auto [entry, created] = pending_.try_emplace(key, PendingPosition{readingValue, {}});
    entry->second.sent.push_back(newValue);
}

void MixerController::setEq(DeckId deck, EqBand band, double position) {
    remember({deck, int(band)}, channel(deck).eq[std::size_t(band)], position);
    engine_.setEqBand(deck, band, position);
}

void MixerController::setGain(DeckId deck, double position) {
    remember({deck, kGainSlot}, channel(deck).gain, position);
    engine_.setGain(deck, position);
}

void MixerController::setFilter(DeckId deck, double position) {
    remember({deck, kFilterSlot}, channel(deck).filter, position);
    engine_.setFilter(deck, position);
}

void MixerController::dragEqBand(DeckId deck, EqBand band, double position) {
    const MixerReading& r = reading_.value();
    setEq(deck, band, nearestStep(r.eqStepsBelow, r.eqStepsAbove, position));
}

void MixerController::dragGain(DeckId deck, double position) {
    const MixerReading& r = reading_.value();
    setGain(deck, nearestStep(r.gainStepsBelow, r.gainStepsAbove, position));
}

void MixerController::stepEqBand(DeckId deck, EqBand band, int direction) {
    const MixerReading& r = reading_.value();
    const double from = position({deck, int(band)}, channel(deck).eq[std::size_t(band)]);
    setEq(deck, band, steppedFrom(direction, r.eqStepsBelow, r.eqStepsAbove, from));
}

void MixerController::stepGain(DeckId deck, int direction) {
    const MixerReading& r = reading_.value();
    const double from = position({deck, kGainSlot}, channel(deck).gain);
    setGain(deck, steppedFrom(direction, r.gainStepsBelow, r.gainStepsAbove, from));
}

void MixerController::stepFilter(DeckId deck, int direction) {
    const double from = position({deck, kFilterSlot}, channel(deck).filter);
    // The filter moves by a fixed 0.1 and stops at the ends, so 0.95 stepped up gives 1.
    setFilter(deck, std::clamp(from + signOf(direction) * 0.1, -1.0, 1.0));
}

void MixerController::zeroEqBand(DeckId deck, EqBand band) { setEq(deck, band, 0); }
void MixerController::zeroGain(DeckId deck) { setGain(deck, 0); }
void MixerController::zeroFilter(DeckId deck) { setFilter(deck, 0); }

void MixerController::openTab(DeckId deck) {
    // Takes the reading, not a value still pending; opening the tab again replaces the earlier
    // values.
    const ChannelReading& c = channel(deck);
    openings_[deck] = TabOpening{c.eq, c.gain, c.filter};
}

const MixerController::TabOpening& MixerController::opening(DeckId deck) const {
    auto found = openings_.find(deck);
    if (found == openings_.end()) throw KivoStateError(QStringLiteral("Undo before openTab for deck ") + deckName(deck));
    return found->second;
}

void MixerController::undoEqBand(DeckId deck, EqBand band) { setEq(deck, band, opening(deck).eq[std::size_t(band)]); }
void MixerController::undoGain(DeckId deck) { setGain(deck, opening(deck).gain); }
void MixerController::undoFilter(DeckId deck) { setFilter(deck, opening(deck).filter); }

void MixerController::setEqKill(DeckId deck, EqBand band, KillState state) { engine_.setEqKill(deck, band, state); }

MixerControllerReading::MixerControllerReading(MixerController& controller, ListenableValue<MixerReading>& reading)
    : controller_(controller), reading_(reading), last_(reading.value()) {
    key_ = reading_.addListener([this] { onReading(); });
}

MixerControllerReading::~MixerControllerReading() { dispose(); }

// Equaliser, gain, filter and step counts are left out, so a change in those alone does not
// notify.
std::array<double, 12> MixerControllerReading::screenSees(const MixerReading& r) {
    return {r.channelA.volume,
            r.channelA.level,
            double(r.channelA.zone),
            r.channelB.volume,
            r.channelB.level,
            double(r.channelB.zone),
            r.crossfader,
            r.masterLevel,
            double(r.masterZone),
            r.yellowFrom,
            r.redFrom,
            r.automation == AutomationState::armed ? 1.0 : 0.0};
}

void MixerControllerReading::onReading() {
    const MixerReading next = reading_.value();
    const bool differs = screenSees(last_) != screenSees(next);
    // Stored before the signal, so a slot that calls the getters gets the new values.
    last_ = next;
    if (differs) emit changed();
}

// The listener captures this object, so it must be removed before the object goes; the flag makes
// the destructor's second call harmless.
void MixerControllerReading::dispose() {
    if (disposed_) return;
    disposed_ = true;
    reading_.removeListener(key_);
    blockSignals(true);
}

}  // namespace quorvalen
