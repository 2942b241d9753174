/*
 * Runs the cycle of searching, connecting, holding a controller and recovering from a drop, around
 * one shared link that is made on demand. Search results arrive in onFound, which either publishes
 * the list or connects the processor named by reconnectTarget_. connect() guards and reports an
 * attempt, while runConnect() does the steps in order: stop the search, wait for an earlier
 * disconnect, connect a new controller, then swap it in. A drop or a disconnect releases the
 * controller and the link, remembers the running disconnect in pendingDisconnect_ and searches
 * again. Observers read the state after each changed signal.
 */
#include "screens/device_control/services/processor_connection.h"

#include <QDebug>

#include "core/async/detach.h"
#include "screens/device_control/services/device_control_texts.h"
#include "screens/device_control/services/failure_text.h"

namespace quorvalen {

namespace {
std::shared_ptr<ProcessorConnection>& installed() {
    // Holds null until install() is called, so instance() can return null.
    static std::shared_ptr<ProcessorConnection> connection;
    return connection;
}
}  // namespace

QString processorStatusText(ProcessorStatus status) {
    // The names stand in the order of the enumerators, because the value is the index: connecting
    // is 2 and picks the third. A new status needs its name at the same position.
    static const char* const names[] = {"scanning", "nothingFound", "connecting", "ready", "failed", "lost"};
    return QStringLiteral("ProcessorStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

ProcessorConnection::ProcessorConnection(LinkFactory linkFactory, Scheduler& clock,
                                         std::shared_ptr<ProcessorPasswordStore> passwords)
    : linkFactory_(std::move(linkFactory)), clock_(clock), passwords_(std::move(passwords)) {}

std::shared_ptr<ProcessorConnection> ProcessorConnection::create(LinkFactory linkFactory, Scheduler& clock,
                                                                 std::shared_ptr<ProcessorPasswordStore> passwords) {
    // The object has to be owned by a shared_ptr, as the callbacks and coroutines here use
    // weak_from_this and shared_from_this. The constructor is private, which rules out
    // std::make_shared.
    return std::shared_ptr<ProcessorConnection>(
        new ProcessorConnection(std::move(linkFactory), clock, std::move(passwords)));
}

std::shared_ptr<ProcessorConnection> ProcessorConnection::instance() { return installed(); }

void ProcessorConnection::install(std::shared_ptr<ProcessorConnection> connection) {
    installed() = std::move(connection);
}

std::shared_ptr<SilenceWatchedLink> ProcessorConnection::watchedLink() {
    // Search and connect share this link. After link_ is reset, the next call makes a new one
    // through the factory.
    if (!link_) link_ = SilenceWatchedLink::create(linkFactory_(), clock_);
    return link_;
}

void ProcessorConnection::startScan() {
    // A running connect or a held processor is left alone. Callers that want a search from those
    // states must change status_ first.
    if (status_ == ProcessorStatus::connecting || (status_ == ProcessorStatus::ready && controller_)) return;
    reconnectTarget_.reset();
    restartSearch();
}

void ProcessorConnection::ensureScan() {
    // Only an untouched scanning state starts a search; one that ended with processors in the list
    // is not repeated.
    if (!isSearching() && status_ == ProcessorStatus::scanning && processors_.isEmpty()) startScan();
}

void ProcessorConnection::restartSearch() {
    // Unlike startScan, this keeps reconnectTarget_, which handleDrop sets just before. The state
    // is reset before scan() is called, so that a failure reported from inside that call is not
    // overwritten.
    processors_.clear();
    searchSubscription_.cancel();
    std::weak_ptr<ProcessorConnection> weak = weak_from_this();
    status_ = ProcessorStatus::scanning;
    error_.reset();
    scanFailure_.reset();
    searchSubscription_ = watchedLink()->scan(ScanListener{
        [weak](const QList<DiscoveredProcessor>& list) {
            if (auto self = weak.lock()) self->onFound(list);
        },
        [weak](const ProcessorLinkError& failure) {
            if (auto self = weak.lock()) self->onSearchFailed(failure);
        },
        [weak] {
            if (auto self = weak.lock()) self->onSearchEnded();
        }});
    emit changed();
}

void ProcessorConnection::onFound(QList<DiscoveredProcessor> list) {
    sortFoundProcessors(list);
    processors_ = list;
    if (reconnectTarget_) {
        for (const auto& processor : processors_) {
            // The target is connected only when its profile is controllable; otherwise the list is
            // published as usual.
            if (processor.remoteId == *reconnectTarget_ && processor.profile && processor.profile->isControllable()) {
                slotOf(connect(processor));
                return;
            }
        }
    }
    emit changed();
}

void ProcessorConnection::onSearchEnded() {
    // The subscription is emptied first so that isSearching() is already false when observers hear
    // of the end. If processors were found, the status stays scanning.
    searchSubscription_ = Subscription();
    if (status_ != ProcessorStatus::scanning) return;
    reconnectTarget_.reset();
    if (processors_.isEmpty()) status_ = ProcessorStatus::nothingFound;
    error_.reset();
    emit changed();
}

void ProcessorConnection::onSearchFailed(const ProcessorLinkError& failure) {
    searchSubscription_.cancel();
    processors_.clear();
    reconnectTarget_.reset();
    status_ = ProcessorStatus::failed;
    scanFailure_ = failure.kind();
    error_ = device_control_texts::searchFailure(failure.kind());
    emit changed();
}

QCoro::Task<void> ProcessorConnection::stopScan() {
    // Keeps this object alive across the wait, as the local link does for the link, even if link_
    // is reset meanwhile. A failed stop is not reported, since the slot's error is not read.
    auto self = shared_from_this();
    searchSubscription_.cancel();
    searchSubscription_ = Subscription();
    if (link_) {
        auto link = link_;
        AsyncSlot<Nothing> stopping = slotOf(link->stopScan());
        co_await stopping.settled();
    }
}

void ProcessorConnection::fail(const QString& text) {
    reconnectTarget_.reset();
    status_ = ProcessorStatus::failed;
    error_ = text;
    emit changed();
}

QCoro::Task<bool> ProcessorConnection::connect(DiscoveredProcessor processor) {
    if (status_ == ProcessorStatus::connecting) co_return false;
    auto self = shared_from_this();
    // Decided before anything is cleared: the attempt is automatic only if it goes to the
    // reconnect target. Any other choice of processor drops that target.
    const bool automatic = reconnectTarget_ && *reconnectTarget_ == processor.remoteId;
    if (!processor.profile || !processor.profile->isControllable()) {
        fail(device_control_texts::modelNotControllable());
        co_return false;
    }
    if (!automatic) reconnectTarget_.reset();
    connectingTo_ = processor;
    connectProgress_.reset();
    status_ = ProcessorStatus::connecting;
    emit changed();

    auto running = runConnect(processor, automatic);
    AsyncSlot<bool> ran = slotOf(std::move(running));
    // Waiting on the slot lets an exception from runConnect be read as error() below, so that it
    // ends in the failed status instead of leaving connecting behind.
    co_await ran.settled();
    connectingTo_.reset();
    connectProgress_.reset();
    if (ran.error()) {
        qWarning().noquote() << QStringLiteral("processor_connect_failed: ") + device_control_texts::human(ran.error());
        fail(device_control_texts::connectFailed());
        co_return false;
    }
    emit changed();
    co_return ran.result();
}

QCoro::Task<bool> ProcessorConnection::runConnect(DiscoveredProcessor processor, bool automatic) {
    auto stopping = stopScan();
    co_await std::move(stopping);
    if (pendingDisconnect_) {
        // A disconnect of the previous link may still be running, and the new connect waits for it
        // to finish, whether or not it succeeded.
        AsyncSlot<Nothing> running = *pendingDisconnect_;
        co_await running.settled();
        pendingDisconnect_.reset();
    }
    // The last interested screen may have left during the waits above. The status goes back to
    // scanning first, because startScan refuses while connecting.
    if (automatic && reconnectScreens_.empty()) {
        status_ = ProcessorStatus::scanning;
        startScan();
        co_return false;
    }

    auto controller = DeviceControlController::create(watchedLink(), clock_, passwords_);
    QMetaObject::Connection progress =
        QObject::connect(controller.get(), &DeviceControlController::changed, this, [this, controller = controller.get()] {
            // Progress exists only in the syncing step, as a fraction of 9: a progress of 4.5
            // gives 0.5.
            connectProgress_ = controller->step() == DeviceControlStep::syncing
                                   ? std::optional<double>(controller->progress() / 9.0)
                                   : std::nullopt;
            emit changed();
        });
    auto connecting = controller->connect(processor);
    co_await std::move(connecting);
    QObject::disconnect(progress);

    // Checked again because connecting takes time too; the fresh controller is then disposed
    // before the search resumes.
    if (automatic && reconnectScreens_.empty()) {
        controller->dispose();
        status_ = ProcessorStatus::scanning;
        startScan();
        co_return false;
    }
    if (controller->step() == DeviceControlStep::error) {
        // The text is read before the controller is disposed.
        const QString text = controller->errorText().value_or(device_control_texts::connectFailed());
        controller->dispose();
        fail(text);
        co_return false;
    }
    if (controller_) {
        // The replaced controller shares the link the new one has just connected: it lets go
        // of the link instead of disconnecting the processor.
        QObject::disconnect(controllerForward_);
        controller_->dispose(false);
    }
    controller_ = controller;
    modelName_ = processor.profile ? processor.profile->modelName : processor.name;
    advertisedName_ = processor.name;
    droppedProcessor_.reset();
    controllerForward_ =
        QObject::connect(controller_.get(), &DeviceControlController::changed, this, &ProcessorConnection::changed);
    QObject::disconnect(dropWatch_);
    std::weak_ptr<ProcessorConnection> weak = weak_from_this();
    // Watches the link that watchedLink() gave the controller. Drops count only in the ready
    // status, so one during a connect is left to the controller.
    dropWatch_ = QObject::connect(link_.get(), &ProcessorLink::connectionChanged, this, [weak](bool connected) {
        auto self = weak.lock();
        if (self && !connected && self->status_ == ProcessorStatus::ready) self->handleDrop();
    });
    reconnectTarget_.reset();
    status_ = ProcessorStatus::ready;
    co_return true;
}

void ProcessorConnection::handleDrop() {
    // Both ids are taken from the controller before releaseDevice() clears it. A reconnect is
    // planned only while some screen asks for one.
    reconnectTarget_ = !reconnectScreens_.empty() && controller_ ? controller_->remoteId() : std::nullopt;
    if (controller_) droppedProcessor_ = controller_->remoteId();
    auto oldLink = link_;
    releaseDevice();
    rememberDisconnect(oldLink);
    // The old link finishes its disconnect in the background while the search starts on a new
    // link.
    link_.reset();
    status_ = ProcessorStatus::lost;
    error_ = device_control_texts::processorDropped();
    emit changed();
    restartSearch();
    // A search that failed at once (Bluetooth turned off) keeps its own text.
    if (status_ != ProcessorStatus::scanning) return;
    // restartSearch() cleared the error, so the drop text is set again to stay visible during the
    // search.
    error_ = device_control_texts::processorDropped();
    emit changed();
}

void ProcessorConnection::releaseDevice() {
    // Both connections are cut before the controller is disposed, so that nothing it or the link
    // signals on the way down is taken for a drop or forwarded.
    QObject::disconnect(dropWatch_);
    QObject::disconnect(controllerForward_);
    if (controller_) controller_->dispose();
    controller_.reset();
    modelName_.reset();
    advertisedName_.reset();
    processors_.clear();
}

void ProcessorConnection::rememberDisconnect(const std::shared_ptr<SilenceWatchedLink>& link) {
    if (!link) {
        pendingDisconnect_.reset();
        return;
    }
    // The caller does not wait; the slot is kept so that runConnect can. A failure is only logged.
    AsyncSlot<Nothing> disconnecting = slotOf(link->disconnect());
    disconnecting.onDone([disconnecting] {
        if (disconnecting.error())
            qWarning().noquote() << QStringLiteral("processor_disconnect_failed: ") + failureText(disconnecting.error()) +
                                        QLatin1Char('\n');
    });
    pendingDisconnect_ = disconnecting;
}

QCoro::Task<void> ProcessorConnection::disconnect() {
    auto self = shared_from_this();
    reconnectTarget_.reset();
    droppedProcessor_.reset();
    auto oldLink = link_;
    releaseDevice();
    rememberDisconnect(oldLink);
    // stopScan() works on link_, so it has to run before the reset below.
    auto stopping = stopScan();
    co_await std::move(stopping);
    link_.reset();
    status_ = ProcessorStatus::scanning;
    startScan();
}

void ProcessorConnection::reconnectWhileShown(const QObject* screen) { reconnectScreens_.insert(screen); }

void ProcessorConnection::stopReconnectingFor(const QObject* screen) {
    reconnectScreens_.erase(screen);
    // The target survives as long as another screen still asks for reconnecting.
    if (reconnectScreens_.empty()) reconnectTarget_.reset();
}

// Only the target is dropped; the search goes on.
void ProcessorConnection::cancelAutomaticReconnect() {
    if (!reconnectTarget_) return;
    reconnectTarget_.reset();
    emit changed();
}

QCoro::Task<bool> ProcessorConnection::hasSavedPassword(QString remoteId) {
    // The local copy keeps the store alive across the wait, even if this connection is destroyed;
    // the two methods below do the same.
    auto passwords = passwords_;
    auto reading = passwords->passwordFor(remoteId);
    const std::optional<QString> entry = co_await std::move(reading);
    co_return entry.has_value();
}

QCoro::Task<void> ProcessorConnection::savePassword(QString remoteId, QString password) {
    auto passwords = passwords_;
    auto enrolling = passwords->enroll(remoteId, password);
    co_await std::move(enrolling);
}

QCoro::Task<void> ProcessorConnection::forgetPassword(QString remoteId) {
    auto passwords = passwords_;
    auto clearing = passwords->clear(remoteId);
    co_await std::move(clearing);
}

}  // namespace quorvalen
