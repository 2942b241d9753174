#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "platform/ble_central.h"
#include "screens/device_control/services/discovered_processor.h"
#include "screens/device_control/models/processor_identity.h"
#include "screens/device_control/services/processor_link_error.h"

namespace quorvalen {

using Subscription = platform::BleSubscription;

inline constexpr Millis kDefaultRequestTimeout{3000};

// What a search delivers: every list found so far, then exactly one of `failed` or `ended`.
struct ScanListener {
    std::function<void(const QList<DiscoveredProcessor>&)> found;
    std::function<void(const ProcessorLinkError&)> failed;
    std::function<void()> ended;
};

// The contract of every processor link: text commands to one processor, one exchange at a time.
class ProcessorLink : public QObject {
    Q_OBJECT
public:
    ~ProcessorLink() override = default;

    // A new search; cancelling the subscription stops listening (the radio scan goes on).
    virtual Subscription scan(ScanListener listener) = 0;
    virtual QCoro::Task<void> stopScan() = 0;
    // Completes when the processor is connected and its identity probed.
    virtual QCoro::Task<void> connect(QString remoteId) = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual std::optional<ProcessorIdentity> identity() const = 0;
    // The first line received after the command was written.
    virtual QCoro::Task<QString> request(QString command, Millis timeout = kDefaultRequestTimeout) = 0;
    // The lines of a full read joined with "\n", whole or partial.
    virtual QCoro::Task<QString> requestFullRead(QString command) = 0;
    // Takes the radio session to the same processor down and up again.
    virtual QCoro::Task<void> renewSession() = 0;

signals:
    // false: the connection dropped. No link sends true.
    void connectionChanged(bool connected);
};

}  // namespace quorvalen
