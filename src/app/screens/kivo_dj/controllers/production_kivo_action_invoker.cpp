/*
 * Carries out catalogue actions sent by a controller: presses, on/off switches, positions and list
 * scrolling. An action id is looked up in the catalogue, its scope gives the deck or the whole
 * desk, and its name selects the call. Starting playback and pressing cue go through the sound
 * gate, whose answer comes later and may be a refusal; the other sound actions go straight to the
 * engine or mixer. State is read back from an engine snapshot rather than remembered here, so
 * changes made elsewhere are seen too.
 */
#include "screens/kivo_dj/controllers/production_kivo_action_invoker.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/async/detach.h"
#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/services/gated_kivo_engine.h"
#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen {

namespace {

// Names that work at desk scope and at deck scope. A catalogue action missing from the set for its
// scope is treated as unavailable, so a new one needs an entry here as well as a branch below.
const QSet<QString> kDeskAvailable = {"panic", "master", "crossfader", "headphonesMix", "listUp", "listDown", "listScroll"};
const QSet<QString> kDeckAvailable = {"play",   "cue",     "volume",    "gain",   "eqBass", "eqMid",     "eqTreble",
                                      "cutBass", "cutMid", "cutTreble", "filter", "load",   "headphones"};
// These also depend on the library allowing controller browsing at that moment.
const QSet<QString> kBrowsing = {"load", "listUp", "listDown", "listScroll"};

// Maps both the eq and the cut name of a band to the same value, which also serves as the index
// into the snapshot's eq and kills arrays. Other names throw, so callers must filter first.
EqBand bandOf(const QString& name) {
    if (name == QLatin1String("eqBass") || name == QLatin1String("cutBass")) return EqBand::bass;
    if (name == QLatin1String("eqMid") || name == QLatin1String("cutMid")) return EqBand::mid;
    if (name == QLatin1String("eqTreble") || name == QLatin1String("cutTreble")) return EqBand::treble;
    throw std::invalid_argument(("name: " + name + " has no band").toStdString());
}

const char* outcomeName(SoundGateOutcome outcome) {
    switch (outcome) {
        case SoundGateOutcome::allowed: return "allowed";
        case SoundGateOutcome::blockedByMeasurement: return "blockedByMeasurement";
        case SoundGateOutcome::needsConfirmation: return "needsConfirmation";
        case SoundGateOutcome::blockedAfterDrop: return "blockedAfterDrop";
        case SoundGateOutcome::sessionFailed: break;
    }
    return "sessionFailed";
}

// Snaps p to `steps` steps each side of zero of the -1..1 value it stands for.
double snapped(double position, int steps) {
    // With 12 steps, 0.55 stands for 0.1; 0.1 * 12 = 1.2 rounds to 1, and (1/12 + 1) / 2 gives
    // about 0.542. Near the middle, 0.52 gives 0.48, which rounds to 0 and lands on exactly 0.5.
    return (std::round((position * 2 - 1) * steps) / steps + 1) / 2;
}

}  // namespace

KivoEngine& ProductionKivoActionInvoker::engine() const { return gated_.engine(); }

// The common check before an action is carried out. An unknown id gives false, so after a true
// answer the callers dereference the catalogue entry without testing it again.
bool ProductionKivoActionInvoker::availableNow(const QString& actionId) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action) return false;
    const QString name = action->name();
    const bool listed = deckOfScope(action->scope) ? kDeckAvailable.contains(name) : kDeskAvailable.contains(name);
    if (!listed) return false;
    return !kBrowsing.contains(name) || library_.allowsControllerBrowsing();
}

// Waits for the gate and reports anything but allowed by its outcome name, or a std::exception by
// its text. Both parameters are taken by value because this runs detached, after the caller has
// returned. An empty callback is permitted.
QCoro::Task<void> ProductionKivoActionInvoker::checkRefusal(QCoro::Task<SoundGateOutcome> answer, Refusal refused) {
    try {
        const SoundGateOutcome outcome = co_await std::move(answer);
        if (outcome != SoundGateOutcome::allowed && refused) refused(QString::fromLatin1(outcomeName(outcome)));
    } catch (const std::exception& error) {
        if (refused) refused(QString::fromUtf8(error.what()));
    }
}

// Handles the press of momentary actions. An unavailable action is dropped without calling
// refused; of the branches here, cue alone can report a refusal. Names without a branch, such as
// play, do nothing.
void ProductionKivoActionInvoker::begin(const QString& actionId, Refusal refused) {
    if (!availableNow(actionId)) return;
    const KivoAction& action = *KivoActionCatalog::byId(actionId);
    const QString name = action.name();
    const auto deck = deckOfScope(action.scope);
    if (name == QLatin1String("panic")) {
        engine().panicTap();
    } else if (name == QLatin1String("cue") && deck) {
        detach(checkRefusal(gated_.cueDown(*deck), std::move(refused)), "controller_cue");
    } else if (name == QLatin1String("load") && deck) {
        library_.loadBrowserSelection(*deck);
    } else if (name == QLatin1String("listUp")) {
        library_.moveBrowserSelection(-1);
    } else if (name == QLatin1String("listDown")) {
        library_.moveBrowserSelection(1);
    }
}

// Matters for cue alone, the one action here that is held. Availability is not asked, so a release
// still reaches the gate.
void ProductionKivoActionInvoker::end(const QString& actionId) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action || action->name() != QLatin1String("cue")) return;
    if (const auto deck = deckOfScope(action->scope)) gated_.cueUp(*deck);
}

void ProductionKivoActionInvoker::turnOn(const QString& actionId, Refusal refused) { toggle(actionId, true, std::move(refused)); }

void ProductionKivoActionInvoker::turnOff(const QString& actionId, Refusal refused) {
    toggle(actionId, false, std::move(refused));
}

void ProductionKivoActionInvoker::toggle(const QString& actionId, bool on, Refusal refused) {
    if (!availableNow(actionId)) return;
    const KivoAction& action = *KivoActionCatalog::byId(actionId);
    const auto deck = deckOfScope(action.scope);
    // Desk actions have no on/off state here and end at this point.
    if (!deck) return;
    const QString name = action.name();
    if (name == QLatin1String("play")) {
        if (on) {
            detach(checkRefusal(gated_.play(*deck), std::move(refused)), "controller_play");
        } else {
            // A play may still be waiting for the gate's answer, when there is nothing to pause
            // yet; cancelling it first keeps it from starting the deck after the pause.
            gated_.cancelPendingPlay(*deck);
            engine().pause(*deck);
        }
    } else if (name == QLatin1String("headphones")) {
        engine().setCue(*deck, on ? CueSwitch::on : CueSwitch::off);
    } else if (name.startsWith(QLatin1String("cut"))) {
        // kDeckAvailable lists just the three cut names bandOf knows, so it does not throw here.
        mixer_.setEqKill(*deck, bandOf(name), on ? KillState::on : KillState::off);
    }
}

bool ProductionKivoActionInvoker::isOn(const QString& actionId) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action) return false;
    const auto deck = deckOfScope(action->scope);
    if (!deck) return false;
    const QString name = action->name();
    // Names without an on/off state leave before the snapshot is read, and the last return below
    // can then assume a cut.
    if (name != QLatin1String("play") && name != QLatin1String("headphones") && !name.startsWith(QLatin1String("cut")))
        return false;
    const KivoSnapshot snapshot = engine().readSnapshot();
    if (name == QLatin1String("play")) return snapshot.deck(*deck).state == DeckState::playing;
    if (name == QLatin1String("headphones")) return snapshot.cue.cueOn(*deck);
    return snapshot.mixer.channel(*deck).kills[std::size_t(bandOf(name))] == KillState::on;
}

void ProductionKivoActionInvoker::setPosition(const QString& actionId, double position) {
    if (!availableNow(actionId)) return;
    const KivoAction& action = *KivoActionCatalog::byId(actionId);
    if (!action.accepts.position) return;
    const QString name = action.name();
    if (const auto deck = deckOfScope(action.scope)) {
        if (name == QLatin1String("volume"))
            mixer_.setVolume(*deck, position);
        else if (name == QLatin1String("gain"))
            mixer_.dragGain(*deck, position * 2 - 1);
        else if (name.startsWith(QLatin1String("eq")))
            mixer_.dragEqBand(*deck, bandOf(name), position * 2 - 1);
        else if (name == QLatin1String("filter"))
            mixer_.setFilter(*deck, position * 2 - 1);
        return;
    }
    // Checked before the clamps below because std::clamp returns NaN unchanged: both of its
    // comparisons are false. A position of 1.2, in contrast, becomes 1.0.
    if (std::isnan(position)) throw std::invalid_argument("position: not a number");
    if (name == QLatin1String("crossfader"))
        mixer_.setCrossfader(position);
    else if (name == QLatin1String("master"))
        engine().setMasterFader(std::clamp(position, 0.0, 1.0));
    else if (name == QLatin1String("headphonesMix"))
        engine().setCueMix(std::clamp(position, 0.0, 1.0));
}

// The inverse of setPosition: gain, eq and filter values of -1..1 are brought back to 0..1, so a
// gain of 0.5 reads as 0.75. An unknown id throws here, unlike in the other methods, and a known
// action without a position gives 0.
double ProductionKivoActionInvoker::publishedPosition(const QString& actionId) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action) throw std::logic_error(("No catalogue action " + actionId).toStdString());
    const QString name = action->name();
    const KivoSnapshot snapshot = engine().readSnapshot();
    if (const auto deck = deckOfScope(action->scope)) {
        const ChannelReading& channel = snapshot.mixer.channel(*deck);
        if (name == QLatin1String("volume")) return channel.volume;
        if (name == QLatin1String("gain")) return (channel.gain + 1) / 2;
        if (name == QLatin1String("eqBass") || name == QLatin1String("eqMid") || name == QLatin1String("eqTreble"))
            return (channel.eq[std::size_t(bandOf(name))] + 1) / 2;
        if (name == QLatin1String("filter")) return (channel.filter + 1) / 2;
        return 0;
    }
    if (name == QLatin1String("crossfader")) return snapshot.mixer.crossfader;
    if (name == QLatin1String("master")) return snapshot.master.faderPosition;
    if (name == QLatin1String("headphonesMix")) return snapshot.cue.cueMix;
    return 0;
}

double ProductionKivoActionInvoker::quantize(const QString& actionId, double position) {
    return quantizeFor(actionId, position);
}

// Gives the position a control really lands on: gain has 12 steps each side of neutral (25
// positions) and the eq bands have 9 (19 positions). Other actions, desk actions and unknown ids
// keep the position as it is.
double ProductionKivoActionInvoker::quantizeFor(const QString& actionId, double position) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action || !deckOfScope(action->scope)) return position;
    const QString name = action->name();
    if (name == QLatin1String("gain")) return snapped(position, 12);
    if (name == QLatin1String("eqBass") || name == QLatin1String("eqMid") || name == QLatin1String("eqTreble"))
        return snapped(position, 9);
    return position;
}

void ProductionKivoActionInvoker::scroll(int steps) {
    // Scrolling arrives without an action id, so availableNow is not involved and the browsing
    // condition is tested here. Negative steps move the way listUp does.
    if (library_.allowsControllerBrowsing()) library_.moveBrowserSelection(steps);
}

}  // namespace quorvalen
