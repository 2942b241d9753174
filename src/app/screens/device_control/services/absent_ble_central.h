/*
 * Answers the BLE central interface without a radio: operations that need one report a shared
 * unavailable error, the stop and disconnect calls report success, and the state queries say that
 * nothing is running or connected. Callbacks run before the call returns, so a caller must have
 * its own state ready before it starts an operation. Watchers get a default subscription and their
 * handlers are dropped, so nothing is delivered to them.
 */
#pragma once

#include "platform/ble_central.h"

namespace quorvalen {

// Stands in when the platform has no Bluetooth LE plug-in: every operation fails as unavailable,
// so a search ends with the unavailable kind and a connect fails, never a crash.
class AbsentBleCentral : public platform::BleCentral {
public:
    void startScan(std::chrono::milliseconds, platform::BleDone done) override { done(unavailable()); }
    // No scan can be running, so the wanted state already holds and the empty error reports
    // success; cleanup that stops a scan needs no special case here.
    void stopScan(platform::BleDone done) override { done(std::nullopt); }
    bool isScanning() const override { return false; }
    platform::BleSubscription watchScanResults(std::function<void(const QList<platform::BleScanResult>&)>,
                                               std::function<void(const platform::BleError&)>) override {
        return {};
    }
    platform::BleSubscription watchScanning(std::function<void(bool)>) override { return {}; }
    platform::BleAdapterState adapterState() const override { return platform::BleAdapterState::unavailable; }
    QString platformName(const QString&) const override { return {}; }
    void connect(const QString&, std::chrono::milliseconds, platform::BleDone done) override { done(unavailable()); }
    void disconnect(const QString&, platform::BleDone done) override { done(std::nullopt); }
    bool isConnected(const QString&) const override { return false; }
    platform::BleSubscription watchConnection(const QString&, std::function<void(bool)>) override { return {}; }
    // The error comes with an empty service list, because the callback takes both.
    void discoverServices(const QString&, platform::BleServicesDone done) override { done(unavailable(), {}); }
    void writeWithResponse(const QString&, const QString&, const QString&, const QByteArray&,
                           platform::BleDone done) override {
        done(unavailable());
    }
    void read(const QString&, const QString&, const QString&, std::chrono::milliseconds,
              platform::BleReadDone done) override {
        done(unavailable(), {});
    }
    void setNotifications(const QString&, const QString&, const QString&, bool, platform::BleDone done) override {
        done(unavailable());
    }
    platform::BleSubscription watchNotifications(const QString&, const QString&, const QString&,
                                                 std::function<void(const QByteArray&)>) override {
        return {};
    }

private:
    // Built in one place, so the failing operations share one code for callers to branch on.
    static platform::BleError unavailable() {
        return platform::BleError(platform::BleErrorCode::unavailable,
                                  QStringLiteral("Bluetooth LE is not available on this platform"));
    }
};

}  // namespace quorvalen
