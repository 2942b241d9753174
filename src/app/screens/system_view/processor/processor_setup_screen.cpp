/*
 * Holds the state behind the processor setup screen and announces each change of it through
 * changed(). It follows the controller of the shared connection, and once that controller has a
 * snapshot and the declared ways are read, the two are combined into the system model. Edits run
 * in a queue per setting or as one-off toggles, and both leave their progress in settingStates_,
 * where a timed reread later clears refusals. Much of the work is asynchronous, so after a wait
 * the code checks that the object is alive, still mounted and on the same controller before it
 * touches shared state. start() has to come first, and dispose() undoes it.
 */
#include "screens/system_view/processor/processor_setup_screen.h"

#include <QDebug>

#include "core/async/detach.h"
#include "navigation/orientation_lock.h"
#include "screens/device_control/services/failure_text.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/system_view/processor/processor_adjustment.h"
#include "screens/system_view/processor/processor_system.h"
#include "services/haptic_feedback.h"

namespace quorvalen {

namespace {
constexpr const char* kScreenTag = "processor_setup";

void feel(bool ok) { HapticFeedback::impact(ok ? HapticImpact::light : HapticImpact::heavy); }

// An already finished slot, used as the predecessor of the first write for a key, so that runAfter
// can await a predecessor in every case.
AsyncSlot<Nothing> completed() {
    AsyncSlot<Nothing> slot;
    slot.complete(Nothing{});
    return slot;
}
}  // namespace

// Only the address of l10n is kept, so the localizations must outlive this object or be replaced
// through setLocalizations. Nothing is watched or read before start().
ProcessorSetupScreenState::ProcessorSetupScreenState(std::shared_ptr<ProcessorConnection> connection,
                                                     PreferenceStore& preferences,
                                                     AiBackendSettingsService backendSettings, Scheduler& clock,
                                                     const AppLocalizations& l10n)
    : connection_(std::move(connection)),
      declarations_(preferences),
      backendSettings_(std::move(backendSettings)),
      clock_(clock),
      l10n_(&l10n) {}

// Harmless after an earlier dispose(), because the mounted_ guard there makes a second call do
// nothing.
ProcessorSetupScreenState::~ProcessorSetupScreenState() { dispose(); }

void ProcessorSetupScreenState::start() {
    if (mounted_) return;
    // Set before followProcessor() runs, since the reads launched there throw their answers away
    // while mounted_ is false.
    mounted_ = true;
    OrientationLock::openFor(this);
    ProcessorPuck::standAsideFor(this);
    connection_->reconnectWhileShown(this);
    connectionWatch_ = connect(connection_.get(), &ProcessorConnection::changed, this,
                               &ProcessorSetupScreenState::onConnectionChanged);
    // The connection may already be ready when the screen opens, so its controller is taken up
    // here without waiting for a changed signal.
    followProcessor();
    QPointer<ProcessorSetupScreenState> self(this);
    // The decision to scan is put off to a zero-delay callback and judged by the connection's
    // state at that moment. A search under way, a connection being made, or a ready one with a
    // controller needs no scan; ready without a controller still starts one.
    clock_.singleShot(Millis(0), [self] {
        if (!self || !self->mounted_) return;
        const ProcessorConnection& c = *self->connection_;
        const bool readyWithController = c.status() == ProcessorStatus::ready && c.controller();
        if (!c.isSearching() && c.status() != ProcessorStatus::connecting && !readyWithController)
            self->connection_->startScan();
    });
}

// Releases in the reverse order of start(). mounted_ falls first, so coroutines that resume later
// see it and leave the state alone.
void ProcessorSetupScreenState::dispose() {
    if (!mounted_) return;
    mounted_ = false;
    rereadTimer_.cancel();
    disconnect(connectionWatch_);
    connection_->stopReconnectingFor(this);
    ProcessorPuck::comeBackFor(this);
    OrientationLock::closeFor(this);
}

void ProcessorSetupScreenState::setLocalizations(const AppLocalizations& l10n) {
    l10n_ = &l10n;
    emit changed();
}

// The controller counts only while the status is ready. During a drop this is null even if the
// connection still holds one, and that is what stops edits.
std::shared_ptr<DeviceControlController> ProcessorSetupScreenState::device() const {
    if (connection_->status() != ProcessorStatus::ready) return nullptr;
    return connection_->controller();
}

// Taken from followed_ and not from device(), so the id stays known while a dropped processor is
// awaited.
std::optional<QString> ProcessorSetupScreenState::deviceId() const {
    return followed_ ? followed_->remoteId() : std::nullopt;
}

// Built afresh on each call. Unset declaredWays_ means the declaration has not been read yet and
// gives no model, whereas an empty list counts as read and does give one.
std::optional<SystemViewModel> ProcessorSetupScreenState::system() const {
    const auto d = device();
    if (!d || !d->snapshot() || !declaredWays_) return std::nullopt;
    return systemOnProcessor(*declaredWays_, *l10n_, *d->snapshot(), d->unverifiedChannels());
}

bool ProcessorSetupScreenState::canDeclareSystem() const {
    const auto d = device();
    return followed_ && followed_->remoteId() && declaredWays_ && d && d->snapshot();
}

// Compares the controller objects themselves: work begun on one controller is stale as soon as
// another takes its place, whatever id the new one has.
bool ProcessorSetupScreenState::stillFor(const std::shared_ptr<DeviceControlController>& controller) const {
    return mounted_ && controller && controller == device();
}

// Signals even when the followed controller is the same, because listeners also show the
// connection's status.
void ProcessorSetupScreenState::onConnectionChanged() {
    if (!mounted_) return;
    followProcessor();
    emit changed();
}

void ProcessorSetupScreenState::followProcessor() {
    const auto d = device();
    if (d == followed_) return;
    // With no controller but a dropped processor on record, the followed controller, its last
    // snapshot and its ways are kept, so the old view can remain. They are replaced only by a new
    // controller, or cleared when nothing was dropped.
    if (d || !connection_->droppedProcessor()) {
        followed_ = d;
        lastSnapshot_ = d ? d->snapshot() : std::nullopt;
        advertisedName_ = connection_->advertisedName();
        declaredWays_.reset();
    }
    openWay_.reset();
    openWholeSystem_.reset();
    settingStates_.clear();
    // Forgetting the chains does not cancel jobs already waiting in them. Those still get their
    // turn, but the stillFor check in runAfter ends them with false before they write.
    writeChains_.clear();
    queuedWrites_.clear();
    rereadTimer_.cancel();
    if (!d) return;
    detach(askForDeclaredSystem(), kScreenTag);
    detach(askForOpenAlignmentSession(), kScreenTag);
    detach(rereadProcessor(), kScreenTag);
    QPointer<ProcessorSetupScreenState> self(this);
    rereadTimer_ = clock_.repeating(kRereadInterval, [self] {
        if (self) self->onRereadDue();
    });
}

// The session and the declaration are read on every tick. Only the processor's own reread is
// skipped while the last write is younger than kQuietAfterEdit; it then waits for a later tick.
void ProcessorSetupScreenState::onRereadDue() {
    detach(askForOpenAlignmentSession(), kScreenTag);
    detach(askForDeclaredSystem(), kScreenTag);
    const auto d = device();
    if (d && d->lastWriteAt() && clock_.now() - *d->lastWriteAt() < kQuietAfterEdit) return;
    detach(rereadProcessor(), kScreenTag);
}

bool ProcessorSetupScreenState::anyOnItsWay() const {
    for (const auto& [key, state] : settingStates_)
        if (state == SettingState::onItsWay) return true;
    return false;
}

QCoro::Task<void> ProcessorSetupScreenState::rereadProcessor() {
    const auto d = device();
    // A reread gives way to one already running, to writes on their way and to an open puck panel.
    // It is not queued; the timer brings the next chance.
    if (!d || rereading_ || anyOnItsWay() || ProcessorPuck::isPanelOpen()) co_return;
    QPointer<ProcessorSetupScreenState> self(this);
    rereading_ = true;
    auto syncing = d->sync(true);
    // Settling through a slot holds back an exception from sync, so that rereading_ is cleared
    // before the error is rethrown. Otherwise one failed sync would block all later rereads.
    AsyncSlot<bool> synced = slotOf(std::move(syncing));
    co_await synced.settled();
    if (!self) co_return;
    rereading_ = false;
    if (synced.error()) std::rethrow_exception(synced.error());
    if (!mounted_ || !synced.result() || d != device()) co_return;
    lastSnapshot_ = d->snapshot();
    // A full reading shows what the processor really holds, so refusals are out of date. Marks for
    // writes begun during the sync stay, since their answers are still to come.
    std::erase_if(settingStates_, [](const auto& entry) { return entry.second == SettingState::refused; });
    emit changed();
}

QCoro::Task<bool> ProcessorSetupScreenState::isAlignmentSessionOpenNow() {
    co_return backendSettings_.loadActiveSessionId().has_value();
}

QCoro::Task<void> ProcessorSetupScreenState::askForOpenAlignmentSession() {
    QPointer<ProcessorSetupScreenState> self(this);
    auto asking = isAlignmentSessionOpenNow();
    const bool open = co_await std::move(asking);
    if (!self || !mounted_) co_return;
    alignmentSessionOpen_ = open;
    emit changed();
}

QCoro::Task<void> ProcessorSetupScreenState::askForDeclaredSystem() {
    const std::optional<QString> id = deviceId();
    if (!id) co_return;
    QPointer<ProcessorSetupScreenState> self(this);
    auto reading = declarations_.declarationFor(*id);
    AsyncSlot<QList<AiViaConfig>> read = slotOf(std::move(reading));
    co_await read.settled();
    // The followed processor may have changed during the read; an answer for the earlier id must
    // not become the new one's declaration.
    if (!self || !mounted_ || deviceId() != id) co_return;
    QList<AiViaConfig> ways;
    if (read.error())
        qWarning().noquote() << QStringLiteral("system_declaration_unreadable: ") + failureText(read.error());
    else
        ways = read.result();
    // After a failed read this stores an empty list, not an unset one, so system() can still build
    // a model. The next tick of the timer reads again.
    declaredWays_ = ways;
    emit changed();
}

// The arguments are taken by value because the coroutine needs them after the store has answered,
// when the caller's own may be gone. The result speaks of the store alone.
QCoro::Task<bool> ProcessorSetupScreenState::keepDeclaration(QString processorId, QList<AiViaConfig> ways) {
    QPointer<ProcessorSetupScreenState> self(this);
    auto remembering = declarations_.remember(processorId, ways);
    AsyncSlot<Nothing> kept = slotOf(std::move(remembering));
    co_await kept.settled();
    if (kept.error()) {
        // Lost without a word before: said in the log and, by the screen, on screen.
        qWarning().noquote() << QStringLiteral("system_declaration_not_kept: ") + failureText(kept.error());
        co_return false;
    }
    // The ways are stored by now, so the answer is true even if the screen has closed or follows
    // another processor; they are just not put into the current view.
    if (!self || !mounted_ || deviceId() != processorId) co_return true;
    declaredWays_ = ways;
    emit changed();
    co_return true;
}

// One sign with two meanings: it disconnects a ready processor, unless a write is on its way, and
// otherwise starts a scan. While connecting it does nothing.
void ProcessorSetupScreenState::onDeviceSign() {
    const ProcessorStatus status = connection_->status();
    if (status == ProcessorStatus::ready && connection_->controller()) {
        if (!anyOnItsWay()) detach(connection_->disconnect(), kScreenTag);
    } else if (status != ProcessorStatus::connecting) {
        connection_->startScan();
    }
}

// A missing entry means confirmed, which is why a successful write erases its key instead of
// storing a state.
SettingState ProcessorSetupScreenState::settingStateOf(const SettingKey& key) const {
    const auto found = settingStates_.find(key);
    return found == settingStates_.end() ? SettingState::confirmed : found->second;
}

void ProcessorSetupScreenState::adjust(const QString& wayId, SystemSetting setting) {
    const auto model = system();
    const auto d = device();
    const auto way = model ? model->cardOf(wayId) : std::nullopt;
    if (!way || !d || !d->snapshot() || way->outputs.isEmpty()) return;
    std::vector<ChannelState> channels;
    for (int output : way->outputs) channels.push_back(d->snapshot()->channel(output));
    // Routing agreement comes from the model's list of uneven settings; the other settings are
    // compared across the channels of the way's outputs.
    const bool agree = setting == SystemSetting::routing ? !way->unevenSettings.contains(SystemSetting::routing)
                                                         : doOutputsAgreeOn(setting, channels);
    // At most one panel is open: each opener clears the other kind before setting its own.
    openWholeSystem_.reset();
    openWay_ = OpenWay{wayId, setting, agree};
    emit changed();
}

void ProcessorSetupScreenState::adjustWholeSystem(WholeSystem which) {
    if (!device() && which != WholeSystem::savedConfigurations) return;
    openWay_.reset();
    openWholeSystem_ = which;
    emit changed();
}

void ProcessorSetupScreenState::closeAdjustment() {
    openWay_.reset();
    openWholeSystem_.reset();
    emit changed();
}

// Without an output the write goes to all outputs of the way. The job carries the controller it
// was asked for, so it can be checked again when its turn comes.
void ProcessorSetupScreenState::writeSetting(const QString& wayId, SystemSetting setting, std::optional<int> output,
                                             PerOutputWrite write) {
    const auto d = device();
    if (!d) return;
    QPointer<ProcessorSetupScreenState> self(this);
    writeInTurn(d, {wayId, setting},
                [self, d, wayId, output, write] { return writeWay(self, d, wayId, output, write); });
}

QCoro::Task<bool> ProcessorSetupScreenState::writeWay(QPointer<ProcessorSetupScreenState> self,
                                                      std::shared_ptr<DeviceControlController> controller,
                                                      QString wayId, std::optional<int> output,
                                                      PerOutputWrite write) {
    if (!self || !self->stillFor(controller)) co_return false;
    // The way is looked up when the job runs, not when it was queued, because its outputs may have
    // been declared anew in between. An output that no longer belongs to the way gives false with
    // nothing written.
    const auto model = self->system();
    const auto way = model ? model->cardOf(wayId) : std::nullopt;
    if (!way) co_return false;
    QList<int> outputs;
    if (!output) outputs = way->outputs;
    else if (way->outputs.contains(*output)) outputs << *output;
    if (outputs.isEmpty()) co_return false;
    bool allOk = true;
    for (int each : outputs) {
        auto writing = write(each);
        const WriteOutcome outcome = co_await std::move(writing);
        // A failure does not stop the loop. With outputs 3 and 4, a failed write to 3 is still
        // followed by the write to 4, and the result is false.
        if (outcome != WriteOutcome::ok) allOk = false;
    }
    co_return allOk;
}

QCoro::Task<bool> ProcessorSetupScreenState::runAfter(AsyncSlot<Nothing> previous,
                                                      QPointer<ProcessorSetupScreenState> self,
                                                      std::shared_ptr<DeviceControlController> controller, Job job) {
    // Waits only for the end of the earlier write, not for its success, then checks the controller
    // again because the wait may have been long.
    co_await previous.settled();
    if (!self || !self->stillFor(controller)) co_return false;
    auto running = job();
    const bool ok = co_await std::move(running);
    co_return ok;
}

// Writes with the same key run one after another in the order asked; different keys have separate
// chains and may overlap. The key is marked on its way at once, before its turn comes.
void ProcessorSetupScreenState::writeInTurn(std::shared_ptr<DeviceControlController> controller, SettingKey key,
                                            Job job) {
    if (!controller || controller != device()) return;
    queuedWrites_[key] += 1;
    settingStates_[key] = SettingState::onItsWay;
    emit changed();
    const auto chain = writeChains_.find(key);
    const AsyncSlot<Nothing> previous = chain == writeChains_.end() ? completed() : chain->second;
    AsyncSlot<bool> run = slotOf(runAfter(previous, QPointer<ProcessorSetupScreenState>(this), controller, job));
    AsyncSlot<Nothing> next;
    // Completed whether the run succeeded or threw, so a failed write never holds up the one
    // queued behind it.
    run.onDone([next]() mutable { next.complete(Nothing{}); });
    writeChains_[key] = next;
    QPointer<ProcessorSetupScreenState> self(this);
    run.onDone([self, run, controller, key] {
        if (!run.error()) {
            if (self) self->answer(controller, key, run.result());
            return;
        }
        if (self) self->answer(controller, key, false);
        qWarning().noquote() << QStringLiteral("processor_setup_write_failed: ") + failureText(run.error());
    });
}

void ProcessorSetupScreenState::answer(const std::shared_ptr<DeviceControlController>& controller,
                                       const SettingKey& key, bool allOk) {
    if (!stillFor(controller)) return;
    const auto queued = queuedWrites_.find(key);
    // Only the last queued write settles the mark. With two queued, the first answer leaves 1 and
    // returns, keeping the setting on its way; the second leaves 0, and its result alone decides
    // between confirmed and refused.
    const int left = (queued == queuedWrites_.end() ? 1 : queued->second) - 1;
    if (left > 0) {
        queuedWrites_[key] = left;
        return;
    }
    queuedWrites_.erase(key);
    if (allOk) settingStates_.erase(key);
    else settingStates_[key] = SettingState::refused;
    emit changed();
    feel(allOk);
}

QCoro::Task<void> ProcessorSetupScreenState::ask(QString wayId, SystemSetting setting, ToggleAction action) {
    const auto d = device();
    const auto model = system();
    const auto way = model ? model->cardOf(wayId) : std::nullopt;
    if (!d || !way) co_return;
    const SettingKey key{wayId, setting};
    // A toggle is dropped, not queued, while the same setting is on its way: its direction depends
    // on the current state, which is not settled yet.
    if (settingStateOf(key) == SettingState::onItsWay) co_return;
    settingStates_[key] = SettingState::onItsWay;
    emit changed();
    QPointer<ProcessorSetupScreenState> self(this);
    auto acting = action(d, *way);
    AsyncSlot<bool> acted = slotOf(std::move(acting));
    co_await acted.settled();
    // Evaluated once after the wait; members may be touched below only when this is true, as the
    // object itself may be gone.
    const bool current = self && self->stillFor(d);
    if (acted.error()) {
        if (current) {
            settingStates_[key] = SettingState::refused;
            emit changed();
        }
        // The refusal is marked first, then the error goes on to whoever awaits the toggle.
        std::rethrow_exception(acted.error());
    }
    const bool ok = acted.result();
    if (current) {
        if (ok) settingStates_.erase(key);
        else settingStates_[key] = SettingState::refused;
        emit changed();
    }
    feel(ok);
}

namespace {
QCoro::Task<bool> invertOutputs(std::shared_ptr<DeviceControlController> d, QList<int> outputs, bool inverted) {
    bool allOk = true;
    for (int output : outputs) {
        auto writing = d->setPolarity(output, inverted);
        if (co_await std::move(writing) != WriteOutcome::ok) allOk = false;
    }
    co_return allOk;
}

QCoro::Task<bool> flipPolarity(std::shared_ptr<DeviceControlController> d, SystemVia way, bool inverted) {
    // The outputs are captured by value and passed by value again, so the coroutine owns its list
    // and does not depend on this lambda staying alive.
    std::function<QCoro::Task<bool>()> body = [d, outputs = way.outputs, inverted] {
        return invertOutputs(d, outputs, inverted);
    };
    auto running = d->polarityTransaction<bool>(body);
    const bool ok = co_await std::move(running);
    co_return ok;
}

QCoro::Task<bool> muteWay(std::shared_ptr<DeviceControlController> d, SystemVia way) {
    // Mutes unless everything is muted already: with output 3 muted and 4 open, allMuted is false
    // and both end up muted. A further toggle then opens both.
    const bool muted = !way.allMuted;
    if (way.outputs.size() == 1) {
        auto writing = d->setMute(way.outputs.front(), muted);
        co_return co_await std::move(writing) == WriteOutcome::ok;
    }
    std::vector<std::pair<int, bool>> mutes;
    for (int output : way.outputs) mutes.emplace_back(output, muted);
    auto writing = d->setMutes(mutes);
    co_await std::move(writing);
    // Success for several outputs is judged by the snapshot after the write: each must show the
    // wanted state and none may be unverified.
    if (!d->snapshot()) co_return false;
    const QSet<int> unverified = d->unverifiedChannels();
    for (int output : way.outputs)
        if (d->snapshot()->channel(output).muted != muted || unverified.contains(output)) co_return false;
    co_return true;
}
}  // namespace

QCoro::Task<void> ProcessorSetupScreenState::togglePolarity(QString wayId) {
    const auto model = system();
    const auto way = model ? model->cardOf(wayId) : std::nullopt;
    // Without a polarity value for the way there is nothing definite to flip, so the toggle does
    // nothing. The target is fixed here, before the request goes out.
    if (!way || !way->polarityInverted) co_return;
    const bool inverted = !*way->polarityInverted;
    auto asking = ask(wayId, SystemSetting::polarity,
                      [inverted](std::shared_ptr<DeviceControlController> d, SystemVia via) {
                          return flipPolarity(std::move(d), std::move(via), inverted);
                      });
    co_await std::move(asking);
}

// The direction is not chosen here; muteWay derives it from the way that ask() looked up.
QCoro::Task<void> ProcessorSetupScreenState::toggleMute(QString wayId) {
    auto asking = ask(wayId, SystemSetting::mute, [](std::shared_ptr<DeviceControlController> d, SystemVia via) {
        return muteWay(std::move(d), std::move(via));
    });
    co_await std::move(asking);
}

}  // namespace quorvalen
