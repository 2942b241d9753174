#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quorvalen::platform {

// Why the central failed; `adapterOff` is set when the radio adapter is switched off.
enum class BleErrorCode { adapterOff, unavailable, timeout, notConnected, notFound, operationFailed };

// A failure of the Bluetooth LE central. Its text is the platform's own.
class BleError : public std::runtime_error {
public:
    BleError(BleErrorCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    BleErrorCode code() const { return code_; }
    const QString& message() const { return message_; }

private:
    BleErrorCode code_;
    QString message_;
};

// One advertisement seen by a scan. Service UUIDs are lower-case 128-bit texts.
struct BleScanResult {
    QString remoteId;
    QString advertisedName;
    QStringList serviceUuids;
    int rssi = 0;
};

// A discovered GATT service with the UUIDs of its characteristics (lower-case 128-bit texts).
struct BleService {
    QString uuid;
    QStringList characteristicUuids;
};

enum class BleAdapterState { unknown, unavailable, unauthorized, turningOn, on, turningOff, off };

inline QString bleAdapterStateName(BleAdapterState state) {
    switch (state) {
        case BleAdapterState::unknown: return QStringLiteral("unknown");
        case BleAdapterState::unavailable: return QStringLiteral("unavailable");
        case BleAdapterState::unauthorized: return QStringLiteral("unauthorized");
        case BleAdapterState::turningOn: return QStringLiteral("turningOn");
        case BleAdapterState::on: return QStringLiteral("on");
        case BleAdapterState::turningOff: return QStringLiteral("turningOff");
        case BleAdapterState::off: return QStringLiteral("off");
    }
    return QStringLiteral("unknown");
}

// Completion of an operation: no error on success.
using BleDone = std::function<void(std::optional<BleError> error)>;
using BleReadDone = std::function<void(std::optional<BleError> error, QByteArray value)>;
using BleServicesDone = std::function<void(std::optional<BleError> error, QList<BleService> services)>;

// A subscription to one of the central's event streams; destroying or cancelling it stops delivery.
class BleSubscription {
public:
    BleSubscription() = default;
    explicit BleSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    BleSubscription(BleSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    BleSubscription& operator=(BleSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    BleSubscription(const BleSubscription&) = delete;
    BleSubscription& operator=(const BleSubscription&) = delete;
    ~BleSubscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }
    bool active() const { return bool(cancel_); }

private:
    std::function<void()> cancel_;
};

// The platform's Bluetooth LE central. Every call is made on the UI thread and every completion and
// event is delivered there; a completion may run inside the call that started the operation.
class BleCentral {
public:
    virtual ~BleCentral() = default;

    // Scanning, without any filter; the scan stops by itself after `duration`.
    virtual void startScan(std::chrono::milliseconds duration, BleDone done) = 0;
    virtual void stopScan(BleDone done) = 0;
    virtual bool isScanning() const = 0;
    // The whole result list each time it changes; `failed` ends the stream with an error.
    virtual BleSubscription watchScanResults(std::function<void(const QList<BleScanResult>&)> results,
                                             std::function<void(const BleError&)> failed) = 0;
    virtual BleSubscription watchScanning(std::function<void(bool scanning)> changed) = 0;
    virtual BleAdapterState adapterState() const = 0;
    // The name the platform remembers for a device, empty when none.
    virtual QString platformName(const QString& remoteId) const = 0;

    // Connection, never reconnecting by itself.
    virtual void connect(const QString& remoteId, std::chrono::milliseconds timeout, BleDone done) = 0;
    virtual void disconnect(const QString& remoteId, BleDone done) = 0;
    virtual bool isConnected(const QString& remoteId) const = 0;
    virtual BleSubscription watchConnection(const QString& remoteId, std::function<void(bool connected)> changed) = 0;
    virtual void discoverServices(const QString& remoteId, BleServicesDone done) = 0;

    // GATT operations.
    virtual void writeWithResponse(const QString& remoteId, const QString& service, const QString& characteristic,
                                   const QByteArray& value, BleDone done) = 0;
    virtual void read(const QString& remoteId, const QString& service, const QString& characteristic,
                      std::chrono::milliseconds timeout, BleReadDone done) = 0;
    virtual void setNotifications(const QString& remoteId, const QString& service, const QString& characteristic,
                                  bool enabled, BleDone done) = 0;
    virtual BleSubscription watchNotifications(const QString& remoteId, const QString& service,
                                               const QString& characteristic,
                                               std::function<void(const QByteArray& value)> notified) = 0;
};

}  // namespace quorvalen::platform
