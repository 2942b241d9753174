/*
 * Carries out the life of a device session: searching, connecting, checking passwords, closing,
 * and changing the local snapshot for previews. Link callbacks and coroutines change the state
 * fields and then emit one change signal, from which listeners read the new state. A connect
 * cancels the search, prepares the profile and codec, opens the link and then syncs. Closing
 * silences the signal first, and a connect still under way looks at the closed flag when it
 * resumes.
 */
#include "screens/device_control/services/device_control_controller.h"

#include <QDebug>

#include "core/async/detach.h"
#include "screens/device_control/services/device_control_texts.h"

namespace quorvalen {

QString deviceControlStepText(DeviceControlStep step) {
    // Indexed by the enum's value, so the names must keep the enum's order: ready is 4 and picks
    // the fifth name.
    static const char* const names[] = {"scanning", "nothingFound", "connecting", "syncing", "ready", "error"};
    return QStringLiteral("DeviceControlStep.") + QLatin1String(names[static_cast<int>(step)]);
}

DeviceControlController::DeviceControlController(std::shared_ptr<SilenceWatchedLink> link, Scheduler& clock,
                                                 std::shared_ptr<ProcessorPasswordStore> passwords)
    : link_(std::move(link)), clock_(clock), passwords_(std::move(passwords)) {}

DeviceControlController::~DeviceControlController() = default;

std::shared_ptr<DeviceControlController> DeviceControlController::create(
    std::shared_ptr<SilenceWatchedLink> link, Scheduler& clock, std::shared_ptr<ProcessorPasswordStore> passwords) {
    return std::shared_ptr<DeviceControlController>(
        new DeviceControlController(std::move(link), clock, std::move(passwords)));
}

void DeviceControlController::safeNotify() {
    if (!closed_) emit changed();
}

// Changes the three fields together and notifies once, so a listener does not see a new step with
// an old error. The default scanFailure is none, so a later step clears an earlier search failure.
void DeviceControlController::set(std::optional<QString> errorText, DeviceControlStep step,
                                  std::optional<ProcessorLinkErrorKind> scanFailure) {
    errorText_ = std::move(errorText);
    step_ = step;
    scanFailure_ = scanFailure;
    safeNotify();
}

QSet<int> DeviceControlController::unverifiedChannels() const {
    QSet<int> channels;
    for (const auto& [channel, blocks] : unverified_) channels.insert(channel);
    return channels;
}

// Looks up with find because operator[] would add an empty entry, and unverifiedChannels would
// then list that channel.
bool DeviceControlController::isUnverified(int channel, const QString& block) const {
    const auto it = unverified_.find(channel);
    return it != unverified_.end() && it->second.count(block) > 0;
}

void DeviceControlController::markUnverified(int channel, const QString& block) { unverified_[channel].insert(block); }

void DeviceControlController::markVerified(int channel, const QString& block) {
    const auto it = unverified_.find(channel);
    if (it == unverified_.end()) return;
    it->second.erase(block);
    // unverifiedChannels lists the map's keys, so a channel has to leave the map with its last
    // block. With two blocks marked, the first call keeps the channel and the second removes it.
    if (it->second.empty()) unverified_.erase(it);
}

// An uncounted write still moves lastWriteAt_; only writeCount_ stays as it was.
void DeviceControlController::beginWrite(bool counted) {
    if (counted) ++writeCount_;
    lastWriteAt_ = clock_.now();
}

QCoro::Task<QString> DeviceControlController::ask(QString command, Millis timeout) {
    auto link = link_;
    auto asking = link->request(command, timeout);
    QString reply;
    reply = co_await std::move(asking);
    co_return reply;
}

QCoro::Task<void> DeviceControlController::wait(Millis delay) { co_await clock_.sleep(delay); }

// The controller's own search.

void DeviceControlController::cancelSearch() { scanSubscription_.cancel(); }

void DeviceControlController::startScan() {
    set(std::nullopt, DeviceControlStep::scanning);
    cancelSearch();
    // The controller owns this subscription, so its callbacks hold the controller weakly; a shared
    // pointer here would keep it alive through its own member.
    std::weak_ptr<DeviceControlController> weak = weak_from_this();
    scanSubscription_ = link_->scan(ScanListener{
        [weak](const QList<DiscoveredProcessor>& list) {
            auto self = weak.lock();
            if (!self || self->closed_) return;
            self->found_ = list;
            sortFoundProcessors(self->found_);
            self->safeNotify();
        },
        [weak](const ProcessorLinkError& error) {
            if (auto self = weak.lock()) self->onSearchFailed(error);
        },
        [weak] {
            if (auto self = weak.lock()) self->onSearchOver();
        }});
}

// When something was found the step is left alone and the list stays available to choose from.
void DeviceControlController::onSearchOver() {
    if (found_.isEmpty()) set(std::nullopt, DeviceControlStep::nothingFound);
}

void DeviceControlController::onSearchFailed(const ProcessorLinkError& error) {
    cancelSearch();
    found_.clear();
    set(device_control_texts::human(error), DeviceControlStep::error, error.kind());
}

// Connect, passwords, dispose.

void DeviceControlController::forgetInputEqualizer() {
    // The new number lets work begun earlier notice, by comparing the number it kept, that its
    // equalizer state no longer applies.
    ++inputEqualizerSession_;
    inputEqualizerGains_.reset();
    inputEqualizerSpec_.reset();
    inputEqualizerReading_ = InputEqualizerReading::notRead;
    onTheWay_.clear();
    notConfirmed_.clear();
    isZeroingInputEqualizer_ = false;
    inputEqualizerZeroNotConfirmed_ = false;
    inputEqualizerFinding_.reset();
}

QCoro::Task<void> DeviceControlController::connect(DiscoveredProcessor processor) {
    // There is no suspension between this check and setting the flag below, so two connects cannot
    // both pass on one thread.
    if (connecting_) {
        qInfo().noquote() << QStringLiteral("device_connect_refused: a connect to ") + processor.remoteId +
                                 QStringLiteral(" was asked while another runs");
        co_return;
    }
    // Keeps the controller alive across the awaits, even if its owner lets go of it meanwhile.
    auto self = shared_from_this();
    connecting_ = true;
    // The listener is cancelled before the scan is stopped; otherwise the end of that scan could
    // switch the step to nothingFound during the connect.
    cancelSearch();
    detach(link_->stopScan(), "device_stop_scan");
    // A processor recognised by its service alone has no profile, so a default one is used and the
    // codec below can be built.
    profile_ = processor.profile ? processor.profile : &ProcessorProfile::sarvik();
    remoteId_ = processor.remoteId;
    codec_.emplace(*profile_);
    forgetInputEqualizer();
    set(std::nullopt, DeviceControlStep::connecting);
    auto connecting = link_->connect(processor.remoteId);
    // The slot holds the outcome, so a failed connect is examined through error() below and
    // becomes a step instead of an exception for the caller.
    AsyncSlot<Nothing> connected = slotOf(std::move(connecting));
    co_await connected.settled();
    if (closed_) {
        // Disposed while connecting: the disconnect it started found no device yet, so the link
        // this connect opened has no owner and is closed here.
        if (!connected.error() && disconnectOnClose_) detach(link_->disconnect(), "device_disconnect");
        connecting_ = false;
        co_return;
    }
    if (connected.error()) {
        set(device_control_texts::human(connected.error()), DeviceControlStep::error);
    } else {
        auto reading = sync(false);
        co_await std::move(reading);
    }
    // Cleared only after the sync, so a second connect is refused while the first reading is still
    // running.
    connecting_ = false;
}

// With an entry stored, the answer is whether the typed password matches it. With none, the typed
// password is enrolled and the answer is true, so a caller that must tell the two cases apart asks
// isEnrolled first.
QCoro::Task<bool> DeviceControlController::authorize(DiscoveredProcessor processor, QString typedPassword) {
    auto passwords = passwords_;
    auto reading = passwords->passwordFor(processor.remoteId);
    const std::optional<QString> entry = co_await std::move(reading);
    if (entry) co_return PrefsPasswordStore::matches(*entry, typedPassword);
    auto enrolling = passwords->enroll(processor.remoteId, typedPassword);
    co_await std::move(enrolling);
    co_return true;
}

QCoro::Task<bool> DeviceControlController::isEnrolled(DiscoveredProcessor processor) {
    auto passwords = passwords_;
    auto reading = passwords->passwordFor(processor.remoteId);
    const std::optional<QString> entry = co_await std::move(reading);
    co_return entry.has_value();
}

void DeviceControlController::dispose(bool disconnectLink) {
    // Both flags are set before anything else, so later notifications are dropped and a connect
    // that resumes afterwards knows whether to close the link it opened.
    closed_ = true;
    disconnectOnClose_ = disconnectLink;
    cancelSearch();
    if (disconnectLink) detach(link_->disconnect(), "device_disconnect");
    masterLock_.dispose();
    polarityLock_.dispose();
    inputSourceLock_.dispose();
    inputEqualizerLock_.dispose();
    QObject::disconnect(this, &DeviceControlController::changed, nullptr, nullptr);
}

// Adds a completion to the hold. If a hold is already pending, the new hold lasts until both are
// done: the counter goes from 2 to 1 on the first and to 0 on the second, in either order.
void DeviceControlController::holdNextSessionUntil(AsyncSlot<Nothing> completion) {
    AsyncSlot<Nothing> settledCompletion;
    completion.onDone([settledCompletion]() mutable { settledCompletion.complete(Nothing{}); });
    AsyncSlot<Nothing> hold = settledCompletion;
    if (nextSessionHold_) {
        AsyncSlot<Nothing> both;
        auto remaining = std::make_shared<int>(2);
        const auto countDown = [both, remaining]() mutable {
            if (--*remaining == 0) both.complete(Nothing{});
        };
        nextSessionHold_->onDone(countDown);
        settledCompletion.onDone(countDown);
        hold = both;
    }
    nextSessionHold_ = hold;
    std::weak_ptr<DeviceControlController> weak = weak_from_this();
    hold.onDone([weak, hold] {
        auto self = weak.lock();
        // Clears the hold only if it is still this one. If A was extended to A and B, the end of A
        // finds a different slot here and leaves the longer hold in place.
        if (self && self->nextSessionHold_ && self->nextSessionHold_->sameAs(hold)) self->nextSessionHold_.reset();
    });
}

// Previews.

void DeviceControlController::previewChannel(int channel, const std::function<ChannelState(const ChannelState&)>& change) {
    // Without a snapshot there is nothing to change and nothing is notified. A preview touches
    // neither the write count nor the unverified marks.
    if (!snapshot_) return;
    snapshot_ = snapshot_->withChannel(change(snapshot_->channel(channel)));
    safeNotify();
}

void DeviceControlController::previewGain(int channel, double db) {
    previewChannel(channel, [db](const ChannelState& c) { return c.withGainDb(db); });
}

void DeviceControlController::previewDelay(int channel, double ms) {
    previewChannel(channel, [ms](const ChannelState& c) { return c.withDelayMs(ms); });
}

void DeviceControlController::previewHpfFreq(int channel, double hz) {
    previewChannel(channel, [hz](const ChannelState& c) { return c.withHpfFreqHz(hz); });
}

void DeviceControlController::previewLpfFreq(int channel, double hz) {
    previewChannel(channel, [hz](const ChannelState& c) { return c.withLpfFreqHz(hz); });
}

void DeviceControlController::previewMasterGain(double db) {
    if (!snapshot_) return;
    snapshot_ = snapshot_->withMasterGainDb(db);
    safeNotify();
}

}  // namespace quorvalen
