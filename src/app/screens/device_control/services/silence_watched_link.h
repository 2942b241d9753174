#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_link.h"

namespace quorvalen {

// Wraps one Bluetooth link: requests take turns, replies are checked against their requests, a line
// that went out of step is renewed before the next request, failed requests add their time-outs to a
// silence budget, and a dropped or abandoned connection is announced once, failing every waiting request.
class SilenceWatchedLink : public ProcessorLink, public std::enable_shared_from_this<SilenceWatchedLink> {
    Q_OBJECT
public:
    // Twice the default request time-out.
    static constexpr Millis silenceCeiling = 2 * kDefaultRequestTimeout;
    static constexpr Millis hardTimeoutMargin{2000};

    static std::shared_ptr<SilenceWatchedLink> create(std::shared_ptr<ProcessorLink> link, Scheduler& clock);

    Subscription scan(ScanListener listener) override { return link_->scan(std::move(listener)); }
    QCoro::Task<void> stopScan() override;
    QCoro::Task<void> connect(QString remoteId) override;
    QCoro::Task<void> disconnect() override;
    bool isConnected() const override;
    std::optional<ProcessorIdentity> identity() const override;
    QCoro::Task<QString> request(QString command, Millis timeout = kDefaultRequestTimeout) override;
    QCoro::Task<QString> requestFullRead(QString command) override;
    QCoro::Task<void> renewSession() override;

    const std::shared_ptr<ProcessorLink>& wrapped() const { return link_; }
    Millis silenceBudget() const { return silenceBudget_; }
    const std::optional<QString>& dirtyReason() const { return dirtyReason_; }

private:
    SilenceWatchedLink(std::shared_ptr<ProcessorLink> link, Scheduler& clock);

    using Job = std::function<QCoro::Task<void>(AsyncSlot<QString> slot)>;
    QCoro::Task<QString> takeTurn(Job job);
    void startJob(Job job, AsyncSlot<QString> slot);
    void passTurn();
    bool isPending(const AsyncSlot<QString>& slot) const;
    bool removePending(const AsyncSlot<QString>& slot);

    QCoro::Task<void> requestJob(QString command, Millis timeout, bool fullRead, AsyncSlot<QString> slot);
    // Renews the wrapped link for a pending slot; false when the slot is gone or the renewal failed
    // (the connection is then given up and the slot failed).
    QCoro::Task<bool> renewWrapped(AsyncSlot<QString> slot);
    QCoro::Task<bool> renewLine(QString command, AsyncSlot<QString> slot);
    QCoro::Task<void> send(QString command, Millis timeout, bool fullRead, AsyncSlot<QString> slot);
    QCoro::Task<void> renewalJob(AsyncSlot<QString> slot);
    void settle(const QString& command, Millis timeout, bool fullRead, AsyncSlot<QString> slot,
                std::optional<AsyncSlot<QString>> below);

    void giveUp();
    void announceDrop();
    void closeToRequests();
    AsyncSlot<Nothing> disconnectWrapped();
    void letGo();

    std::shared_ptr<ProcessorLink> link_;
    Scheduler& clock_;
    std::vector<AsyncSlot<QString>> pendingRequests_;
    Millis silenceBudget_{0};
    std::optional<QString> dirtyReason_;
    std::deque<std::function<void()>> turnQueue_;
    bool turnTaken_ = false;
    bool closedToRequests_ = true;
    std::optional<AsyncSlot<Nothing>> pendingDisconnect_;
    bool renewing_ = false;
};

}  // namespace quorvalen
