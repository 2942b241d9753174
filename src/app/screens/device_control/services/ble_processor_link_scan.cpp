/*
 * Runs a search for processors and turns the platform's results, errors and scan state into
 * listener calls. scan builds one shared run, subscribes to results, then starts a scan or joins
 * the one in progress and watches for its end. Results are filtered into processors, while errors
 * and the end of scanning both go through finishScan, which reports one outcome. The remaining
 * functions classify failures and order the list for display.
 */
#include <QHash>

#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/services/ble_call.h"
#include "screens/device_control/services/ble_processor_link.h"

namespace quorvalen {

using platform::BleAdapterState;
using platform::BleError;

namespace {
// State of one search, shared by its callbacks. listening turns false when the caller cancels,
// ended when the search itself is over; the two are separate because a cancelled search must
// finish without telling the listener.
struct ScanRun {
    ScanListener listener;
    bool listening = true;
    bool ended = false;
    Subscription results;
    Subscription scanning;
};

// Ends a search exactly once, with or without an error.
void finishScan(const std::shared_ptr<ScanRun>& run, std::optional<ProcessorLinkError> error) {
    if (run->ended) return;
    // Set before the listener is called, so a second end arriving from inside that call, or an
    // error followed by the end of scanning, returns at the check above.
    run->ended = true;
    run->results.cancel();
    run->scanning.cancel();
    if (!run->listening) return;
    if (error) {
        if (run->listener.failed) run->listener.failed(*error);
    } else if (run->listener.ended) {
        run->listener.ended();
    }
}
}  // namespace

Subscription BleProcessorLink::scan(ScanListener listener) {
    auto run = std::make_shared<ScanRun>();
    run->listener = std::move(listener);
    std::weak_ptr<ScanRun> weakRun = run;
    auto central = central_;

    // Results are watched before the scan starts, so early results and errors are not missed. The
    // callbacks hold the run weakly because the run owns these subscriptions; a strong reference
    // would keep both alive in a cycle.
    run->results = central->watchScanResults(
        [weakRun, central](const QList<platform::BleScanResult>& results) {
            auto run = weakRun.lock();
            if (!run || run->ended || !run->listening) return;
            if (run->listener.found)
                run->listener.found(discoveredProcessors(
                    results, [&central](const QString& remoteId) { return central->platformName(remoteId); }));
        },
        [weakRun](const BleError& error) {
            if (auto run = weakRun.lock()) finishScan(run, scanError(error));
        });

    auto followScanning = [weakRun, central] {
        auto run = weakRun.lock();
        // The caller may have cancelled, or the search may have failed, while the start was still
        // pending; subscribing then would leave a watcher nobody cancels.
        if (!run || !run->listening || run->ended) return;
        run->scanning = central->watchScanning([weakRun, central](bool scanning) {
            if (scanning) return;
            auto run = weakRun.lock();
            if (!run) return;
            // A scan that ran its time and one cut short by the adapter both arrive as scanning
            // turning false, so the adapter state tells them apart: off gives an error, on gives a
            // normal end.
            const BleAdapterState state = central->adapterState();
            if (const auto kind = reasonTheAdapterStoppedTheScan(state))
                finishScan(run, ProcessorLinkError(QStringLiteral("the adapter stopped the scan: ") +
                                                       platform::bleAdapterStateName(state),
                                                   *kind));
            else
                finishScan(run, std::nullopt);
        });
    };

    if (central->isScanning()) {
        followScanning();
    } else {
        central->startScan(scanDuration, [weakRun, followScanning](std::optional<BleError> error) {
            auto run = weakRun.lock();
            if (!run) return;
            if (error) {
                finishScan(run, scanError(*error));
                return;
            }
            // Watching begins only once the start has succeeded, so a report of not scanning from
            // before the start is not taken for the end of this search.
            followScanning();
        });
    }

    // This capture owns the run; the callbacks above find nothing to lock once it is gone. After a
    // cancel the listener gets no further call, not even ended.
    return Subscription([run] {
        run->listening = false;
        run->results.cancel();
        run->scanning.cancel();
    });
}

QCoro::Task<void> BleProcessorLink::stopScan() {
    // The local copy keeps the central alive while this coroutine is suspended, even if the link
    // is destroyed meanwhile.
    auto central = central_;
    AsyncSlot<Nothing> call1 = bleCall([&](platform::BleDone done) { central->stopScan(std::move(done)); });
    co_await call1;
}

QList<DiscoveredProcessor> BleProcessorLink::discoveredProcessors(
    const QList<platform::BleScanResult>& results, const std::function<QString(const QString&)>& platformName) {
    QList<DiscoveredProcessor> processors;
    // Maps a remote id to its index in the list, so a repeated id replaces its entry in place.
    // Results A, B, A give two entries: the second A at index 0 and B at index 1.
    QHash<QString, qsizetype> positions;
    for (const auto& result : results) {
        auto processor = discoveredProcessor(result.advertisedName, result.remoteId, platformName(result.remoteId),
                                             result.rssi, result.serviceUuids);
        if (!processor) continue;
        const auto it = positions.constFind(processor->remoteId);
        if (it != positions.constEnd()) {
            processors[*it] = *processor;
        } else {
            positions.insert(processor->remoteId, processors.size());
            processors << *processor;
        }
    }
    return processors;
}

std::optional<DiscoveredProcessor> BleProcessorLink::discoveredProcessor(const QString& advertisedName,
                                                                         const QString& remoteId,
                                                                         const QString& platformName, int rssi,
                                                                         const QStringList& serviceUuids) {
    const QString name = (advertisedName.trimmed().isEmpty() ? platformName : advertisedName).trimmed();
    const ProcessorProfile* profile = ProcessorProfile::matchAdvertisedName(name);
    // A processor found by its service alone is kept with a null profile, so callers must handle a
    // missing profile.
    if (!profile && !serviceUuids.contains(service, Qt::CaseInsensitive)) return std::nullopt;
    return DiscoveredProcessor{remoteId, name, rssi, profile};
}

ProcessorLinkError BleProcessorLink::scanError(const std::exception& error) {
    if (const auto* linkError = dynamic_cast<const ProcessorLinkError*>(&error)) return *linkError;
    const auto* bleError = dynamic_cast<const BleError*>(&error);
    const QString text = bleError ? bleError->message() : QString::fromUtf8(error.what());
    if (bleError && bleError->code() == platform::BleErrorCode::adapterOff)
        return ProcessorLinkError(text, ProcessorLinkErrorKind::bluetoothOff);
    const QString lower = text.toLower();
    const auto containsAny = [&](std::initializer_list<const char*> pieces) {
        for (const char* piece : pieces)
            if (lower.contains(QLatin1String(piece))) return true;
        return false;
    };
    ProcessorLinkErrorKind kind = ProcessorLinkErrorKind::scanFailed;
    // The order decides when several pieces match: a text with both access_fine_location and
    // permission gives locationPermissionDenied, because the general permission test comes later.
    // The pieces must be lower case, as they are compared with the lowered text.
    if (containsAny({"location services"}))
        kind = ProcessorLinkErrorKind::locationServicesOff;
    else if (containsAny({"cbmanagerstateunauthorized"}))
        kind = ProcessorLinkErrorKind::bluetoothNotAuthorized;
    else if (containsAny({"access_fine_location"}))
        kind = ProcessorLinkErrorKind::locationPermissionDenied;
    else if (containsAny({"permission", "denied"}))
        kind = ProcessorLinkErrorKind::permissionDenied;
    else if (containsAny({"cbmanagerstateunsupported", "does not support bluetooth", "not supported",
                          "not available", "no bluetooth"}))
        kind = ProcessorLinkErrorKind::bluetoothUnavailable;
    else if (containsAny({"must be turned on", "adapter is off", "bluetooth is off"}))
        kind = ProcessorLinkErrorKind::bluetoothOff;
    return ProcessorLinkError(text, kind);
}

std::optional<ProcessorLinkErrorKind> BleProcessorLink::reasonTheAdapterStoppedTheScan(BleAdapterState state) {
    switch (state) {
        case BleAdapterState::off:
        case BleAdapterState::turningOff: return ProcessorLinkErrorKind::bluetoothOff;
        case BleAdapterState::unauthorized: return ProcessorLinkErrorKind::bluetoothNotAuthorized;
        case BleAdapterState::unavailable: return ProcessorLinkErrorKind::bluetoothUnavailable;
        // A radio that is still turning on counts as a failure, so the search does not end as if
        // it had looked and found nothing.
        case BleAdapterState::turningOn: return ProcessorLinkErrorKind::scanFailed;
        case BleAdapterState::on:
        case BleAdapterState::unknown: return std::nullopt;
    }
    return std::nullopt;
}

void sortFoundProcessors(QList<DiscoveredProcessor>& processors) {
    // Known profiles come first, then the stronger signal: a profiled processor at -90 precedes an
    // unknown one at -30, and among profiled ones -40 precedes -70. The sort is stable, so equal
    // entries keep their order and do not swap places between updates.
    std::stable_sort(processors.begin(), processors.end(),
                     [](const DiscoveredProcessor& a, const DiscoveredProcessor& b) {
                         const bool aProfile = a.profile != nullptr, bProfile = b.profile != nullptr;
                         if (aProfile != bProfile) return aProfile;
                         return a.rssi > b.rssi;
                     });
}

}  // namespace quorvalen
