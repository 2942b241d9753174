#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "screens/kivo_dj/services/kivo_background_service.h"
#include "screens/kivo_dj/services/kivo_exit_reasons.h"
#include "screens/kivo_dj/services/kivo_utc_time.h"
#include "screens/kivo_dj/state/kivo_host_part.h"

namespace quorvalen {

class KivoBatteryWarning;
class KivoEngine;
class KivoLifecycleLogger;
class KivoSessionMark;
class KivoSnapshotStream;
class PlatformKivoBackgroundChannel;
class PreferenceStore;

// The host part of the background: the background service, the desk route on the native side's
// request, and, once started, the session mark, the lifecycle logger and the battery warning.
class KivoBackgroundPart : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoBackgroundPart"; }
    using BatteryWarningOpener = std::function<QCoro::Task<std::shared_ptr<KivoBatteryWarning>>(PreferenceStore&)>;
    using RouteOpener = std::function<void(const QString& route)>;

    // recording is true while the set is recorded; it, the store, the engine, the output state and
    // the snapshots must outlive the part.
    KivoBackgroundPart(ListenableValue<bool>& recording, std::shared_ptr<PlatformKivoBackgroundChannel> channel,
                       BatteryWarningOpener openBatteryWarning, KivoEngine& engine, KivoLastReason lastReason,
                       RouteOpener openRoute, ListenableValue<KivoOutputState>& outputState,
                       KivoSnapshotStream& snapshots, PreferenceStore& store,
                       KivoBackgroundTextsProvider texts = kivoBackgroundTexts, KivoClock clock = kivoSystemClock());
    ~KivoBackgroundPart() override;

    QFuture<void> ready() override { return ready_.future(); }
    KivoBackgroundService& service() const { return *service_; }
    // Each null until the start steps built it.
    KivoSessionMark* sessionMark() const { return mark_.get(); }
    KivoLifecycleLogger* lifecycleLogger() const { return logger_.get(); }
    KivoBatteryWarning* batteryWarning() const { return battery_.get(); }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> startSteps();

    KivoEngine& engine_;
    KivoLastReason lastReason_;
    BatteryWarningOpener openBatteryWarning_;
    PreferenceStore& store_;
    KivoClock clock_;
    std::shared_ptr<PlatformKivoBackgroundChannel> channel_;
    std::unique_ptr<KivoBackgroundService> service_;
    std::unique_ptr<KivoSessionMark> mark_;
    std::unique_ptr<KivoLifecycleLogger> logger_;
    std::shared_ptr<KivoBatteryWarning> battery_;
    QMetaObject::Connection openRequests_;
    SharedCompletion<void> ready_;
    bool started_ = false;
};

}  // namespace quorvalen
