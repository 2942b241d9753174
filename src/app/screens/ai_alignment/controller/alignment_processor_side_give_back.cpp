/*
 * Puts back on the processor what an alignment session changed for the client: channel values,
 * mutes, master level and input source. The central path is giveBackClientSettings, which closes
 * the mute session, returns channels and then mutes, and runs the caller's follow-up (for a
 * session end, the master restore) after them, or before them when the client's master lies lower.
 * Slots in giveBacksInFlight_, sessionGiveBack_ and sessionEnd_ let isSessionReturned wait for
 * runs still under way. Each coroutine holds a shared_ptr to the side, so it survives every
 * suspension.
 */
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"

namespace quorvalen {

// A zeroing that failed may have changed some channels already, so its error is held back until
// the give-back has run and is rethrown only then.
QCoro::Task<void> AlignmentProcessorSide::giveBackOnceTheZeroingEnds(std::optional<AsyncSlot<bool>> zeroingRun,
                                                                    FollowUp followUp) {
    auto self = shared_from_this();
    if (zeroingRun) co_await zeroingRun->settled();
    auto giving = giveBackClientSettings(std::move(followUp));
    co_await std::move(giving);
    if (zeroingRun && zeroingRun->error()) std::rethrow_exception(zeroingRun->error());
}

// Keeps one mute session per processor id, so mutes owed to a processor survive a change of
// device. With A owing mutes and B attached, A's session is parked and B gets a fresh one; when A
// comes back, its parked session is taken out of the map and used again.
void AlignmentProcessorSide::selectMuteSession() {
    const std::optional<QString> wanted =
        automation_ && automation_->controller() ? automation_->controller()->remoteId() : std::nullopt;
    if (muteSession_->deviceId() != wanted) {
        const std::shared_ptr<AlignmentMuteSession> previous = muteSession_;
        // The device id is the map key, so a session without one cannot be parked; one without
        // pending mutes has nothing worth keeping.
        if (previous->deviceId() && previous->hasPendingMutes()) parkedMuteSessions_[*previous->deviceId()] = previous;
        std::shared_ptr<AlignmentMuteSession> next;
        if (wanted) {
            if (const auto parked = parkedMuteSessions_.find(*wanted); parked != parkedMuteSessions_.end()) {
                next = parked->second;
                parkedMuteSessions_.erase(parked);
            }
        }
        if (!next) next = std::make_shared<AlignmentMuteSession>();
        // The closed state moves along: once a give-back has closed the previous session, a change
        // of processor must not reopen writing through the next one.
        if (!previous->isOpenForWrites()) next->closeForWrites();
        muteSession_ = next;
    }
    // A newly attached automation of the same processor records into the same session.
    if (automation_) automation_->setMuteSession(muteSession_);
}

// Missing data answers false, which leaves the usual order of channels first and master last. The
// client's level is put on the device's grid before comparing, and the 0.05 dB margin keeps
// rounding from counting: -20 against -10 is below, -10 against -10 is not.
bool AlignmentProcessorSide::clientMasterIsBelowTheProcessors() const {
    if (!clientMasterDb_ || !automation_ || !automation_->isReady()) return false;
    const auto& snapshot = automation_->controller()->snapshot();
    return snapshot && AlignmentAutomation::masterOnDeviceGrid(*clientMasterDb_) < snapshot->masterGainDb() - 0.05;
}

QCoro::Task<void> AlignmentProcessorSide::giveBackClientSettings(FollowUp followUp) {
    auto self = shared_from_this();
    // Held locally because selectMuteSession may swap muteSession_ during the awaits, while this
    // run must finish with the session it closed.
    const std::shared_ptr<AlignmentMuteSession> muteSession = muteSession_;
    muteSession->closeForWrites();
    // A client master below the processor's comes back first, so nothing the session muted plays louder
    // than the client had it; while it is not back, the channels and the mutes stay owed.
    if (followUp && clientMasterIsBelowTheProcessors()) {
        auto lowering = followUp();
        co_await std::move(lowering);
        // A value still in clientMasterDb_ means the master did not come back, so channels and
        // mutes are left alone. Otherwise the follow-up is emptied, or it would run a second time
        // after the channels.
        if (clientMasterDb_) co_return;
        followUp = {};
    }
    // The slot lets several waiters share one run: this coroutine awaits it below, and
    // isSessionReturned finds it in giveBacksInFlight_. A run that is already done never enters
    // the list.
    AsyncSlot<Nothing> channels = slotOf(giveBackClientChannels(muteSession));
    if (!channels.isDone()) {
        giveBacksInFlight_.push_back(channels);
        // The callback holds the side weakly, so a pending give-back slot does not own the side
        // through it. Comparing with sameAs removes just this run's entry when several are in
        // flight.
        std::weak_ptr<AlignmentProcessorSide> weak = weak_from_this();
        channels.onDone([weak, channels] {
            if (auto side = weak.lock())
                std::erase_if(side->giveBacksInFlight_, [&](const AsyncSlot<Nothing>& entry) { return entry.sameAs(channels); });
        });
    }
    co_await channels;
    // The master follows only when no channel and no mute is owed any more. If something is still
    // owed, the follow-up is skipped and the note below reports that the volume stays at the
    // session's level.
    if (areClientChannelsBack() && !muteSession->hasPendingMutes()) {
        if (followUp) {
            auto following = followUp();
            co_await std::move(following);
        }
        co_return;
    }
    const AppLocalizations& texts = currentL10n();
    if (clientMasterDb_)
        notes_.noteAutomation(AutomationResult::nothingDone(texts.alignVolumeStaysAtSession()),
                              texts.alignLabelRestoreVolume());
}

// The master restore is handed over as the follow-up, so giveBackClientSettings decides whether it
// runs first, last or not at all. If the side is gone by then, the lambda ends without writing.
AsyncSlot<Nothing> AlignmentProcessorSide::startSessionGiveBack() {
    std::weak_ptr<AlignmentProcessorSide> weak = weak_from_this();
    FollowUp restoreMaster = [weak]() -> QCoro::Task<void> {
        if (auto side = weak.lock()) {
            auto restoring = side->restoreMasterLevel();
            co_await std::move(restoring);
        }
    };
    AsyncSlot<Nothing> giveBack = slotOf(giveBackClientSettings(std::move(restoreMaster)));
    sessionGiveBack_ = giveBack;
    return giveBack;
}

// Chains the give-back behind the quieting and completes sessionEnd_ only after both, so waiters
// see one continuous end of session.
void AlignmentProcessorSide::startSessionGiveBackAfter(AsyncSlot<Nothing> quieting) {
    AsyncSlot<Nothing> ended;
    // Stored before the quieting finishes, since no give-back slot exists yet in that gap and
    // isSessionReturnedNow would otherwise miss the pending work.
    sessionEnd_ = ended;
    std::weak_ptr<AlignmentProcessorSide> weak = weak_from_this();
    quieting.onDone([weak, ended]() mutable {
        const std::shared_ptr<AlignmentProcessorSide> side = weak.lock();
        if (!side) {
            // Completed even without a side, because a waiter may hold its own copy of the slot
            // and would stay suspended.
            ended.complete({});
            return;
        }
        side->startSessionGiveBack().onDone([ended]() mutable { ended.complete({}); });
    });
}

QCoro::Task<bool> AlignmentProcessorSide::isSessionReturned() {
    auto self = shared_from_this();
    // The session end is awaited first because it is what sets sessionGiveBack_ when a quieting
    // comes before the give-back; read the other way round, the newer slot could be missed.
    if (sessionEnd_) co_await sessionEnd_->settled();
    if (sessionGiveBack_) co_await sessionGiveBack_->settled();
    while (!giveBacksInFlight_.empty()) {
        // A copy is walked because finished runs erase themselves from the member during the
        // awaits. The outer loop picks up late arrivals: if C is added while A and B are awaited,
        // the next pass waits for C.
        const std::vector<AsyncSlot<Nothing>> running = giveBacksInFlight_;
        for (const AsyncSlot<Nothing>& giveBack : running) co_await giveBack.settled();
    }
    co_return !clientMasterDb_ && !muteSession_->hasPendingMutes() && probePolarityRecord_->empty() &&
        areClientChannelsBack();
}

// Same four debts as isSessionReturned, but without waiting: a run that has not finished counts as
// not returned.
bool AlignmentProcessorSide::isSessionReturnedNow() const {
    if ((sessionEnd_ && !sessionEnd_->isDone()) || (sessionGiveBack_ && !sessionGiveBack_->isDone()) ||
        !giveBacksInFlight_.empty())
        return false;
    return !clientMasterDb_ && !muteSession_->hasPendingMutes() && probePolarityRecord_->empty() && areClientChannelsBack();
}

// Settles the channels in two ways. If the new alignment stays, the declared channels are passed
// on to end unmuted; otherwise the mute states recorded at zeroing are passed on to be put back.
QCoro::Task<void> AlignmentProcessorSide::giveBackClientChannels(std::shared_ptr<AlignmentMuteSession> muteSession) {
    auto self = shared_from_this();
    const bool stays = newAlignmentStays();
    std::set<int> endUnmuted;
    if (stays) {
        const std::vector<int> declared = declaredChannels();
        endUnmuted.insert(declared.begin(), declared.end());
    }
    auto waiting = muteSession->waitForWrites();
    co_await std::move(waiting);
    // Collected before restorePrepIfNothingApplied, which erases the records it has returned.
    // Channel 3 recorded as muted is thus still passed on as {3, true} after its record is gone.
    // The mutes come last, so a channel whose writes succeeded opens with the client's values
    // already on it.
    std::map<int, bool> mutesBefore;
    if (!stays)
        for (const auto& [channel, state] : zeroedChannelStates_) mutesBefore.emplace(channel, state.muted);
    auto restoring = restorePrepIfNothingApplied();
    co_await std::move(restoring);
    auto muting = restoreSessionMutes(muteSession, std::move(endUnmuted), std::move(mutesBefore));
    co_await std::move(muting);
}

// Whatever cannot be confirmed counts as owed: no snapshot, a channel outside its range, or an
// unverified channel. Against a recorded -6.0 dB, a reading of -6.04 counts as back and -6.1 does
// not.
bool AlignmentProcessorSide::carriedGainStillOwed(const DeviceControlController& controller, int channel,
                                                  const ChannelState& state) const {
    const auto& snapshot = controller.snapshot();
    if (!snapshot || channel < 0 || channel >= static_cast<int>(snapshot->channels().size())) return true;
    if (controller.unverifiedChannels().contains(channel)) return true;
    return std::abs(snapshot->channel(channel).gainDb - state.gainDb) > 0.05;
}

QCoro::Task<void> AlignmentProcessorSide::restorePrepIfNothingApplied() {
    auto self = shared_from_this();
    if (newAlignmentStays() || zeroedChannelStates_.empty() || !automation_ || !automation_->isReady()) co_return;
    const std::shared_ptr<DeviceControlController> controller = automation_->controller();
    // A copy, because zeroedChannelStates_ can change while the writes are suspended, which would
    // invalidate the loop's iterators.
    const std::vector<std::pair<int, ChannelState>> records = zeroedChannelStates_;
    std::set<int> kept;
    int written = 0;
    for (const auto& [channel, state] : records) {
        auto writing = writeChannelBack(controller, channel, state);
        if (co_await std::move(writing)) {
            written += 1;
            // With sessionKeepsGains_ set, writeChannelBack leaves the gain out. A gain carried
            // over from an ended session may therefore still differ, and its record has to stay
            // even though the other writes succeeded.
            if (sessionKeepsGains_ && channelsOwedFromEndedSession_.contains(channel) &&
                carriedGainStillOwed(*controller, channel, state))
                kept.insert(channel);
        } else {
            kept.insert(channel);
        }
    }
    notes_.noteAutomation(AutomationResult{static_cast<int>(records.size()), written, std::nullopt, false},
                          currentL10n().alignLabelRestoreChannels());
    // Records added while the writes ran stay as well.
    std::erase_if(zeroedChannelStates_, [&](const auto& record) {
        // Only records that were in the copy and were not kept are erased. If 1 and 2 were
        // written, 2 failed and 3 was added meanwhile, then 1 goes while 2 and 3 stay.
        const bool given = std::any_of(records.begin(), records.end(),
                                       [&](const auto& old) { return old.first == record.first; });
        return given && !kept.contains(record.first);
    });
}

// Continues past a failed write, so one refused value does not hold back the rest; the result is
// true only if every attempted write was ok. Parameters are taken by value because the coroutine
// outlives the call expression.
QCoro::Task<bool> AlignmentProcessorSide::writeChannelBack(std::shared_ptr<DeviceControlController> controller,
                                                           int channel, ChannelState state) {
    auto self = shared_from_this();
    bool allOk = true;
    const auto count = [&allOk](WriteOutcome outcome) { allOk = allOk && outcome == WriteOutcome::ok; };
    if (!sessionKeepsGains_) {
        auto gain = controller->setGain(channel, state.gainDb);
        count(co_await std::move(gain));
    }
    auto delay = controller->setDelay(channel, state.delayMs);
    count(co_await std::move(delay));
    auto polarity = controller->setPolarity(channel, state.polarityInverted);
    count(co_await std::move(polarity));
    auto hpfSlope = controller->setHpfSlope(channel, state.hpfSlope);
    count(co_await std::move(hpfSlope));
    // A filter that is off gets no frequency write; its slope alone restores that state. The
    // low-pass below follows the same rule.
    if (!state.hpfSlope.isOff()) {
        auto hpfFreq = controller->setHpfFreq(channel, state.hpfFreqHz);
        count(co_await std::move(hpfFreq));
    }
    auto lpfSlope = controller->setLpfSlope(channel, state.lpfSlope);
    count(co_await std::move(lpfSlope));
    if (!state.lpfSlope.isOff()) {
        auto lpfFreq = controller->setLpfFreq(channel, state.lpfFreqHz);
        count(co_await std::move(lpfFreq));
    }
    co_return allOk;
}

QCoro::Task<void> AlignmentProcessorSide::restoreSessionMutes(std::shared_ptr<AlignmentMuteSession> muteSession,
                                                              std::set<int> endUnmuted, std::map<int, bool> mutesBefore) {
    auto self = shared_from_this();
    // An automation that is not ready is passed on as a null controller, so the mute session
    // itself decides what remains pending.
    const std::shared_ptr<DeviceControlController> controller =
        automation_ && automation_->isReady() ? automation_->controller() : nullptr;
    auto restoring = muteSession->restore(controller, std::move(endUnmuted), std::move(mutesBefore));
    const std::optional<AutomationResult> result = co_await std::move(restoring);
    const QString label = currentL10n().alignLabelRestoreMutes();
    // No result and nothing pending clears an older problem under this label; no result with mutes
    // still pending leaves that problem showing.
    if (result) notes_.noteAutomation(*result, label);
    else if (!muteSession->hasPendingMutes()) notes_.clearProcessorProblem(label);
}

// Answers whether the capture may use the input source. Without an answer from the client, the
// processor's current source is judged and nothing is written; Bluetooth is refused for every
// engine except the sweep.
QCoro::Task<bool> AlignmentProcessorSide::placeAnsweredInputSource(std::optional<ProcessorInputSource> answer,
                                                                   AlignmentEngineKind engine) {
    auto self = shared_from_this();
    const Automation automation = automation_;
    const std::shared_ptr<DeviceControlController> controller = automation ? automation->controller() : nullptr;
    std::optional<InputSource> wanted;
    if (answer) wanted = answer->source;
    else if (controller && controller->snapshot()) wanted = controller->snapshot()->inputSource();
    if (wanted == InputSource::bluetooth && engine != AlignmentEngineKind::sweep) co_return false;
    if (!answer) co_return true;

    if (!automation || !automation->isReady() || !controller->link()->isConnected()) co_return false;
    const std::optional<ProcessorIdentity> identity = controller->processorIdentity();
    // The answer was given for one particular processor, so it is not applied to another that has
    // been attached since.
    if (!identity || identity->remoteId != answer->processorId) co_return false;
    auto switching = controller->switchInputSource(answer->source);
    const auto [before, outcome] = co_await std::move(switching);
    // If the automation was replaced during the switch, the old source is not recorded, since it
    // belongs to a device that is no longer the attached one.
    if (outcome != WriteOutcome::ok || !before || automation != automation_) co_return false;
    clientInputSource_ = ProcessorInputSource{identity->remoteId, *before};
    co_return true;
}

// Gives the controller only while the processor whose source was recorded is attached, ready and
// connected, so the client's source is never written to a different device.
std::shared_ptr<DeviceControlController> AlignmentProcessorSide::clientInputSourceDevice() const {
    if (!clientInputSource_ || !automation_ || !automation_->isReady()) return nullptr;
    const std::shared_ptr<DeviceControlController>& controller = automation_->controller();
    if (!controller->link()->isConnected()) return nullptr;
    const std::optional<ProcessorIdentity> identity = controller->processorIdentity();
    if (!identity || identity->remoteId != clientInputSource_->processorId) return nullptr;
    return controller;
}

QCoro::Task<void> AlignmentProcessorSide::returnClientInputSource() {
    auto self = shared_from_this();
    if (!clientInputSource_) co_return;
    const std::optional<QString> sessionId = session_.sessionId();
    if (sessionEnd_) co_await sessionEnd_->settled();
    if (sessionGiveBack_) co_await sessionGiveBack_->settled();
    // The awaits above leave time for the user to leave or for another session to begin; in either
    // case this call must not touch the input any more.
    if (session_.isDisposed() || session_.flowState().isLeaving || session_.sessionId() != sessionId) co_return;
    // The source returns only after the master has: with clientMasterDb_ still set, the client's
    // input would come on at the session's level. A note with one attempted and none confirmed is
    // left instead.
    if (!clientMasterDb_) {
        if (const std::shared_ptr<DeviceControlController> device = clientInputSourceDevice()) {
            auto writing = device->setInputSource(clientInputSource_->source);
            co_await std::move(writing);
        }
        co_return;
    }
    notes_.noteAutomation(AutomationResult{1, 0, std::nullopt, false}, currentL10n().alignLabelRestoreVolume());
}

}  // namespace quorvalen
