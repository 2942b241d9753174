#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <set>

#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

enum class ProcessorStatus { scanning, nothingFound, connecting, ready, failed, lost };
// "ProcessorStatus.ready" and so on.
QString processorStatusText(ProcessorStatus status);

// The one app-wide connection: searches, connects the processor the user picks, holds its
// controller, notices drops, searches again and, while a screen asks for it, reconnects by itself.
class ProcessorConnection : public QObject, public std::enable_shared_from_this<ProcessorConnection> {
    Q_OBJECT
public:
    // Makes the Bluetooth link of a new shared link.
    using LinkFactory = std::function<std::shared_ptr<ProcessorLink>()>;

    static std::shared_ptr<ProcessorConnection> create(LinkFactory linkFactory, Scheduler& clock,
                                                       std::shared_ptr<ProcessorPasswordStore> passwords);
    // The process-wide connection, once the application has installed it at start-up.
    static std::shared_ptr<ProcessorConnection> instance();
    static void install(std::shared_ptr<ProcessorConnection> connection);

    ProcessorStatus status() const { return status_; }
    const std::shared_ptr<DeviceControlController>& controller() const { return controller_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<ProcessorLinkErrorKind>& scanFailure() const { return scanFailure_; }
    const std::optional<DiscoveredProcessor>& connectingTo() const { return connectingTo_; }
    const std::optional<double>& connectProgress() const { return connectProgress_; }
    const std::optional<QString>& modelName() const { return modelName_; }
    const QList<DiscoveredProcessor>& processors() const { return processors_; }
    const std::optional<QString>& reconnectTarget() const { return reconnectTarget_; }
    // The remote id of the processor whose link dropped last; cleared by a connect and by disconnect.
    const std::optional<QString>& droppedProcessor() const { return droppedProcessor_; }
    // The Bluetooth name under which the connected processor was found; none while nothing is connected.
    const std::optional<QString>& advertisedName() const { return advertisedName_; }
    bool isSearching() const { return searchSubscription_.active(); }

    void startScan();
    void ensureScan();
    QCoro::Task<void> stopScan();
    // True when the processor ends up ready. Refused (false) while another connect runs.
    QCoro::Task<bool> connect(DiscoveredProcessor processor);
    QCoro::Task<void> disconnect();
    void reconnectWhileShown(const QObject* screen);
    void stopReconnectingFor(const QObject* screen);
    void cancelAutomaticReconnect();
    QCoro::Task<bool> hasSavedPassword(QString remoteId);
    QCoro::Task<void> savePassword(QString remoteId, QString password);
    QCoro::Task<void> forgetPassword(QString remoteId);

signals:
    void changed();

private:
    ProcessorConnection(LinkFactory linkFactory, Scheduler& clock, std::shared_ptr<ProcessorPasswordStore> passwords);

    std::shared_ptr<SilenceWatchedLink> watchedLink();
    void restartSearch();
    void onFound(QList<DiscoveredProcessor> list);
    void onSearchEnded();
    void onSearchFailed(const ProcessorLinkError& failure);
    void handleDrop();
    void releaseDevice();
    void rememberDisconnect(const std::shared_ptr<SilenceWatchedLink>& link);
    void fail(const QString& text);
    QCoro::Task<bool> runConnect(DiscoveredProcessor processor, bool automatic);

    LinkFactory linkFactory_;
    Scheduler& clock_;
    std::shared_ptr<ProcessorPasswordStore> passwords_;
    ProcessorStatus status_ = ProcessorStatus::scanning;
    std::shared_ptr<DeviceControlController> controller_;
    std::optional<QString> error_;
    std::optional<ProcessorLinkErrorKind> scanFailure_;
    std::optional<DiscoveredProcessor> connectingTo_;
    std::optional<double> connectProgress_;
    std::optional<QString> modelName_;
    QList<DiscoveredProcessor> processors_;
    std::optional<QString> reconnectTarget_;
    std::optional<QString> droppedProcessor_;
    std::optional<QString> advertisedName_;
    std::set<const QObject*> reconnectScreens_;
    std::optional<AsyncSlot<Nothing>> pendingDisconnect_;
    Subscription searchSubscription_;
    QMetaObject::Connection dropWatch_;
    QMetaObject::Connection controllerForward_;
    std::shared_ptr<SilenceWatchedLink> link_;
};

}  // namespace quorvalen
