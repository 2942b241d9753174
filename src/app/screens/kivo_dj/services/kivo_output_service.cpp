/*
 * Decides how the engine's sound is laid out on the current output and publishes the result as one
 * state. Snapshots, cue switches and map choices all pass through one queue, chain_. A snapshot is
 * compared with the last state to find a new, lost or reopened output; a new output or a user's
 * choice leads to applyMap, which sends the map to the engine and falls back to stereo when the
 * device refuses it. The steps that wait for the engine check disposed_ again afterwards, since
 * dispose can run in between.
 */
#include "screens/kivo_dj/services/kivo_output_service.h"

#include <QDebug>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

bool realDevice(OutputKind kind) { return kind != OutputKind::speaker && kind != OutputKind::unknown; }

// Kind and name must both match: two cables with different names are different devices, two
// unnamed ones count as the same.
bool sameDevice(const ActiveAudioOutput& output, const std::pair<OutputKind, std::optional<QString>>& device) {
    return output.kind == device.first && output.name == device.second;
}

const QString kDisposed = QStringLiteral("Output service is disposed");

// What the desk calls the loss of an output of that kind.
OutputDrop dropOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::bluetoothMusic:
        case OutputKind::bluetoothCall:
        case OutputKind::bluetoothLe: return OutputDrop::bluetoothLost;
        case OutputKind::cable: return OutputDrop::cableLost;
        case OutputKind::usbInterface: return OutputDrop::interfaceLost;
        default: return OutputDrop::outputStopped;
    }
}

// The headphones have a place of their own: one side of a split pair, or their own pair.
bool cueAllowedIn(OutputMode mode) { return mode == OutputMode::split || mode == OutputMode::multi; }

}  // namespace

std::unique_ptr<KivoOutputService> KivoOutputService::forEngine(KivoEngine& engine, KivoAudioSession& session,
                                                                AudioRouteService& routes,
                                                                std::shared_ptr<KivoSnapshotStream> snapshots,
                                                                Scheduler& clock) {
    return std::make_unique<KivoOutputService>(engine, session, routes, std::move(snapshots), clock);
}

KivoOutputService::KivoOutputService(KivoEngine& engine, KivoAudioSession& session, AudioRouteService& routes,
                                     std::shared_ptr<KivoSnapshotStream> snapshots, Scheduler& clock)
    : engine_(engine), session_(session), routes_(routes), snapshots_(std::move(snapshots)), clock_(clock) {
}

KivoOutputService::~KivoOutputService() { dispose(); }

void KivoOutputService::start() {
    if (disposed_) throw KivoStateError(kDisposed);
    // A second start returns here, so snapshots are not handled twice.
    if (subscription_) return;
    subscription_ = std::make_unique<QObject>();
    snapshots_->listen(subscription_.get(), [this](const KivoSnapshot& snapshot) {
        detach(takeSnapshot(snapshot), "kivo_output_service");
    });
}

void KivoOutputService::dispose() {
    if (disposed_) return;
    // Set before the teardown, so publish and snapshot work that runs later leave the disposed
    // state_ and refusal_ alone.
    disposed_ = true;
    subscription_.reset();
    routes_.publishFromEngine(std::nullopt);
    state_.dispose();
    refusal_.dispose();
}

QCoro::Task<void> KivoOutputService::enqueue(std::function<QCoro::Task<void>()> work) {
    return chain_.run(std::move(work), {});
}

QCoro::Task<void> KivoOutputService::takeSnapshot(KivoSnapshot snapshot) {
    std::function<QCoro::Task<void>()> work = [this, snapshot]() -> QCoro::Task<void> {
        // The task is detached and has no caller to receive an error, so a failure is caught here
        // and becomes a note on the engine.
        try {
            auto handling = handleSnapshot(snapshot);
            co_await std::move(handling);
        } catch (...) {
            if (!disposed_) engine_.note(QStringLiteral("output_map_failed"), errorTextOf(std::current_exception()) + "\n");
        }
    };
    auto queued = enqueue(std::move(work));
    co_await std::move(queued);
}

// Says why the map may not change now, or nothing if it may. The order picks the reason reported:
// with a deck on air during a set recording the answer is refusedDeckOnAir. Sounds and recordings
// count when either the snapshot or the session reports them. Before the first snapshot the output
// is unknown, so the answer is refusedDevice.
std::optional<MapChangeOutcome> KivoOutputService::refusalNow() const {
    if (disposed_) throw KivoStateError(kDisposed);
    if (!lastSnapshot_) return MapChangeOutcome::refusedDevice;
    if (lastSnapshot_->deckA.onAir || lastSnapshot_->deckB.onAir) return MapChangeOutcome::refusedDeckOnAir;
    if (!lastSnapshot_->jingles.playing.isEmpty() || session_.isActivityActive(KivoSoundActivityKind::soundPlaying))
        return MapChangeOutcome::refusedSoundPlaying;
    if (lastSnapshot_->setRecording.state != SetRecordingState::idle ||
        session_.isActivityActive(KivoSoundActivityKind::setRecording))
        return MapChangeOutcome::refusedSetRecording;
    return std::nullopt;
}

QCoro::Task<void> KivoOutputService::handleSnapshot(KivoSnapshot snapshot) {
    if (disposed_) co_return;
    lastSnapshot_ = snapshot;
    refusal_.setValue(refusalNow());
    // Logs only when the running total changes: a total that stays at 5 gives one line, not one
    // for each snapshot.
    if (snapshot.health.outputDrops != loggedDrops_) {
        loggedDrops_ = snapshot.health.outputDrops;
        qWarning().noquote() << QStringLiteral("kivo_output_service: %1 dropped callbacks since the engine started").arg(loggedDrops_);
    }

    const KivoOutputState previous = state_.value();
    const ActiveAudioOutput output = AudioRouteService::fromEngine(snapshot.output);
    // The first snapshot counts as new even if its output equals the initial state, so a map is
    // sent at least once.
    const bool isNew = !snapshotSeen_ || output != previous.output;
    // The engine closes an open output by itself (and says it is degraded) when its device goes away.
    const bool wasOpen = outputWasOpen_;
    outputWasOpen_ = snapshot.health.outputOpen;
    // A close without the degraded flag is an ordinary stop, not a loss. The test needs an output
    // that was open one snapshot earlier, so one loss is handled once.
    const bool lost = wasOpen && !snapshot.health.outputOpen && snapshot.health.degraded;
    const bool reopened = !wasOpen && snapshot.health.outputOpen && snapshotSeen_;
    // The channel count is compared on its own, so a change in it republishes the route even where
    // the output compares equal.
    if (isNew || publishedChannels_ != snapshot.output.channels) {
        routes_.publishFromEngine(output);
        publishedChannels_ = snapshot.output.channels;
    }
    snapshotSeen_ = true;

    bool otherDeviceEntered = previous.otherDeviceEntered;
    // Set when a real device other than the lost one appears; the speaker does not count. Once set
    // it is carried over from the previous state, and it keeps a later return of the lost device
    // from counting as an unbroken comeback.
    if (previous.lostDevice && realDevice(output.kind) && !sameDevice(output, *previous.lostDevice))
        otherDeviceEntered = true;
    OutputDrop drop = previous.drop;
    // Only a real device clears the drop. If the speaker opens after a cable was lost, the drop
    // stays cableLost.
    if ((isNew || reopened) && realDevice(output.kind)) drop = OutputDrop::none;
    std::optional<std::pair<OutputKind, std::optional<QString>>> lostDevice = previous.lostDevice;
    if (lost) {
        // Taken from the previous state, because this snapshot may already name a different
        // output.
        drop = dropOf(previous.output.kind);
        lostDevice.emplace(previous.output.kind, previous.output.name);
        qWarning().noquote() << "kivo_output_service: the output went away:" << previous.output.name.value_or(QString());
        // The decks stop with it rather than play on into whichever output opens next (the engine takes the
        // pause at the start of the next output's first block).
        if (snapshot.deckA.state == DeckState::playing) engine_.pause(DeckId::a);
        if (snapshot.deckB.state == DeckState::playing) engine_.pause(DeckId::b);
        // Counts from the loss, so the first retry waits kReopenEvery too. The branch below also
        // needs a recorded drop, so an output closed without one is not reopened here.
        lastReopenTry_ = clock_.now();
    } else if (!snapshot.health.outputOpen && drop != OutputDrop::none && lostDevice &&
               clock_.now() - lastReopenTry_ >= kReopenEvery) {
        // Until an output opens again the desk shows the decks as they were; it tries the default output
        // now and then, so a device that comes back is taken again.
        lastReopenTry_ = clock_.now();
        engine_.startOutput();
    }

    // A requested cue outranks the snapshot's for one snapshot, which may have been taken before
    // the engine acted on it. Say a cue is switched on and the next snapshot still reports it off:
    // that pass marks the request aged and shows it on; the pass after erases it and the engine's
    // value counts again.
    for (auto it = askedCues_.begin(); it != askedCues_.end();) {
        if (it->second.aged) {
            it = askedCues_.erase(it);
        } else {
            it->second.aged = true;
            ++it;
        }
    }

    KivoOutputState next = previous;
    next.output = output;
    next.drop = drop;
    next.lostDevice = lostDevice;
    next.otherDeviceEntered = otherDeviceEntered;
    next.speaker = output.kind == OutputKind::speaker
        ? (previous.dropBlocked ? SpeakerState::blockedAfterDrop : SpeakerState::needsConfirmation)
        : SpeakerState::notNeeded;
    next.latency = LatencyReading::unknown();
    for (DeckId deck : kBothDecks) {
        auto asked = askedCues_.find(deck);
        const bool on = asked != askedCues_.end() ? asked->second.on : snapshot.cue.cueOn(deck);
        (deck == DeckId::a ? next.cueOnA : next.cueOnB) = on;
    }
    next.cueMix = snapshot.cue.cueMix;
    if (next.routeChangedAt && clock_.now() - *next.routeChangedAt >= kRouteChangeShown) next.routeChangedAt.reset();

    if (isNew) {
        // True when the lost device itself returns with no other real device in between; its map
        // is then kept, split included.
        const bool cameBack = previous.drop != OutputDrop::none && drop == OutputDrop::none && previous.lostDevice &&
            sameDevice(output, *previous.lostDevice) && !otherDeviceEntered;
        // With a drop already recorded, a change to the speaker skips the reset: applyMap sends
        // stereo for it, but splitEnabled stays in the state. When the same cable returns, split
        // can therefore be applied again. Another real device gets the default pairs, and the
        // alert is raised if split had been on.
        if (!cameBack && (previous.drop == OutputDrop::none || realDevice(output.kind))) {
            next = next.withMap({.splitSide = SplitSide::masterLeft,
                                 .masterPair = 1,
                                 .cuePair = 3,
                                 .splitEnabled = false,
                                 .splitDisabledAlert = previous.splitDisabledAlert || previous.splitEnabled});
        }
        auto applying = applyMap(next);
        MapResult applied = co_await std::move(applying);
        if (disposed_) co_return;
        next = applied.state;
    } else {
        next.allowsCue = cueAllowedIn(next.mode);
    }

    // Where the map has no place for headphones, cues are switched off if either the new state or
    // the engine shows one on. Pending requests are dropped too, or the next snapshot would bring
    // them back.
    if (!next.allowsCue) {
        for (DeckId deck : kBothDecks)
            if (next.cueOn(deck) || snapshot.cue.cueOn(deck)) engine_.setCue(deck, CueSwitch::off);
        askedCues_.clear();
        next.cueOnA = false;
        next.cueOnB = false;
    }
    publish(next);
}

// Sends the map that suits the output and returns the resulting state without publishing it; that
// is left to the caller.
QCoro::Task<KivoOutputService::MapResult> KivoOutputService::applyMap(KivoOutputState from) {
    const ActiveAudioOutput& output = from.output;
    // A USB interface with 4 or more channels gets multi whatever the split setting. Split needs
    // splitEnabled and a cable or a 2-channel interface. The rest stay stereo, for example
    // Bluetooth with splitEnabled still set.
    OutputMode mode = OutputMode::stereo;
    if (output.kind == OutputKind::usbInterface && output.channelCount >= 4)
        mode = OutputMode::multi;
    else if (from.splitEnabled && (output.kind == OutputKind::cable ||
                                   (output.kind == OutputKind::usbInterface && output.channelCount == 2)))
        mode = OutputMode::split;
    const KivoOutputMap map(mode, from.splitSide, from.masterPair, from.cuePair);
    const bool allowsCue = cueAllowedIn(mode);
    // Done before the map is sent, so no cue is still on when a map without a place for it takes
    // over.
    if (!allowsCue) cuesOff();

    auto sending = engine_.setOutputMap(map);
    const OutputMapOutcome outcome = co_await std::move(sending);
    if (disposed_) co_return MapResult{from, MapChangeOutcome::refusedDevice};
    switch (outcome) {
    case OutputMapOutcome::refusedSamePair:
        // Equal pairs are a fault in the choice, not in the device, so there is no fallback and
        // the state comes back as it was given.
        co_return MapResult{from, MapChangeOutcome::refusedSamePair};
    case OutputMapOutcome::applied:
        co_return MapResult{from.withMap({.mode = mode,
                                          .allowsCue = allowsCue,
                                          .cueOnA = allowsCue && from.cueOnA,
                                          .cueOnB = allowsCue && from.cueOnB}),
                            MapChangeOutcome::applied};
    case OutputMapOutcome::refusedDevice:
        break;
    }
    engine_.note(QStringLiteral("output_map_refused"), outputKindName(output.kind) + QStringLiteral(": ") + output.name.value_or(QString()));
    auto fallback = engine_.setOutputMap(KivoOutputMap());
    co_await std::move(fallback);
    if (disposed_) co_return MapResult{from, MapChangeOutcome::refusedDevice};
    // An attempt at split or multi skipped the earlier call, so the cues still have to go off for
    // the stereo fallback.
    cuesOff();
    // The outcome reports the refusal while the state describes the stereo map now in use, so a
    // caller should publish one and return the other.
    co_return MapResult{from.withMap({.mode = OutputMode::stereo,
                                      .splitEnabled = false,
                                      .allowsCue = false,
                                      .cueOnA = false,
                                      .cueOnB = false}),
                        MapChangeOutcome::refusedDevice};
}

void KivoOutputService::cuesOff() {
    engine_.setCue(DeckId::a, CueSwitch::off);
    engine_.setCue(DeckId::b, CueSwitch::off);
    askedCues_.clear();
}

QCoro::Task<void> KivoOutputService::setCue(DeckId deck, CueSwitch cueSwitch) {
    std::function<QCoro::Task<void>()> work = [this, deck, cueSwitch]() { return runSetCue(deck, cueSwitch); };
    auto queued = enqueue(std::move(work));
    co_await std::move(queued);
}

QCoro::Task<void> KivoOutputService::runSetCue(DeckId deck, CueSwitch cueSwitch) {
    if (disposed_) throw KivoStateError(kDisposed);
    // Without a place for headphones a request for on is sent as off rather than failing.
    const CueSwitch sent = state_.value().allowsCue ? cueSwitch : CueSwitch::off;
    engine_.setCue(deck, sent);
    const bool on = sent == CueSwitch::on;
    // Replaces any earlier request for this deck with a fresh one, so the newest switch holds
    // through the next snapshot.
    askedCues_[deck] = AskedCue{on, false};
    publish(state_.value().withMap(deck == DeckId::a ? KivoOutputMapChange{.cueOnA = on}
                                                     : KivoOutputMapChange{.cueOnB = on}));
    co_return;
}

QCoro::Task<MapChangeOutcome> KivoOutputService::chooseMap(MapChoice choice) {
    // Checked before it queues: bad pairs are the caller's fault and change nothing.
    KivoOutputMap::checkPair(choice.masterPair, "masterPair");
    KivoOutputMap::checkPair(choice.cuePair, "cuePair");
    // Queued work returns nothing, so its result travels through an object shared by the work and
    // this coroutine.
    auto outcome = std::make_shared<MapChangeOutcome>(MapChangeOutcome::refusedDevice);
    std::function<QCoro::Task<void>()> work = [this, choice, outcome]() -> QCoro::Task<void> {
        auto choosing = runChooseMap(choice);
        *outcome = co_await std::move(choosing);
    };
    auto queued = enqueue(std::move(work));
    co_await std::move(queued);
    co_return *outcome;
}

QCoro::Task<MapChangeOutcome> KivoOutputService::runChooseMap(MapChoice choice) {
    if (disposed_) throw KivoStateError(kDisposed);
    // Tested when the work runs, not when the choice was made, because a deck may go on air while
    // it waits in the queue.
    if (const std::optional<MapChangeOutcome> refused = refusalNow()) co_return *refused;
    // A choice by the user also clears the alert about a split that was switched off.
    const KivoOutputState from = state_.value().withMap({.splitSide = choice.splitSide,
                                                         .masterPair = choice.masterPair,
                                                         .cuePair = choice.cuePair,
                                                         .splitEnabled = choice.splitEnabled,
                                                         .splitDisabledAlert = false});
    auto applying = applyMap(from);
    const MapResult applied = co_await std::move(applying);
    if (disposed_) co_return MapChangeOutcome::refusedDevice;
    // After refusedDevice the stereo fallback is in use and must be shown; after refusedSamePair
    // the published state, with its earlier pairs, stays.
    if (applied.outcome != MapChangeOutcome::refusedSamePair) publish(applied.state);
    co_return applied.outcome;
}

void KivoOutputService::publish(const KivoOutputState& state) {
    if (!disposed_) state_.setValue(state);
}

}  // namespace quorvalen
