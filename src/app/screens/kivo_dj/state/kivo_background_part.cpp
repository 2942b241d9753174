/*
 * Assembles the background side of the desk and takes it down again. The constructor starts the
 * background service and the route requests at once, then runs the start steps detached; their end
 * or failure is published through ready_. Those steps build the session mark, then the lifecycle
 * logger that feeds it, then the battery warning. Closing silences all of these first and waits
 * for the mark last.
 */
#include "screens/kivo_dj/state/kivo_background_part.h"

#include "core/async/detach.h"
#include "screens/kivo_dj/services/engine_note.h"
#include "screens/kivo_dj/services/kivo_background_channel.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_lifecycle_logger.h"
#include "screens/kivo_dj/services/kivo_session_mark.h"

namespace quorvalen {

KivoBackgroundPart::KivoBackgroundPart(ListenableValue<bool>& recording,
                                       std::shared_ptr<PlatformKivoBackgroundChannel> channel,
                                       BatteryWarningOpener openBatteryWarning, KivoEngine& engine,
                                       KivoLastReason lastReason, RouteOpener openRoute,
                                       ListenableValue<KivoOutputState>& outputState, KivoSnapshotStream& snapshots,
                                       PreferenceStore& store, KivoBackgroundTextsProvider texts, KivoClock clock)
    : engine_(engine), lastReason_(std::move(lastReason)), openBatteryWarning_(std::move(openBatteryWarning)),
      store_(store), clock_(std::move(clock)), channel_(std::move(channel)) {
    service_ = KivoBackgroundService::forEngine(*channel_, outputState, recording, snapshots, std::move(texts));
    service_->start();
    // The connection has no receiver object that could end it, so its handle is kept and cut both
    // on closing and in the destructor.
    openRequests_ = QObject::connect(channel_.get(), &PlatformKivoBackgroundChannel::openKivoRequested,
                                     [openRoute = std::move(openRoute)] {
                                         if (openRoute) openRoute(QStringLiteral("/kivo-dj"));
                                     });
    detach(
        [](KivoBackgroundPart* self, SharedCompletion<void> ready) -> QCoro::Task<void> {
            try {
                co_await self->startSteps();
                ready.complete();
            } catch (...) {
                ready.fail(std::current_exception());
            }
        }(this, ready_),
        "kivo_background_part");
}

KivoBackgroundPart::~KivoBackgroundPart() { QObject::disconnect(openRequests_); }

QCoro::Task<void> KivoBackgroundPart::startSteps() {
    mark_ = std::make_unique<KivoSessionMark>(store_, engine_, service_->backgroundState(), lastReason_, clock_);
    // The mark must have started before the logger exists, because the logger passes lifecycle
    // changes straight to it. A failure here ends the start steps and fails ready().
    co_await mark_->start();
    started_ = true;
    // The logger's callback holds this plain pointer, so the mark must outlive the logger; mark_
    // is declared before logger_ and is therefore destroyed after it.
    KivoSessionMark* mark = mark_.get();
    logger_ = std::make_unique<KivoLifecycleLogger>(
        engine_, [mark](KivoLifecycleState state, KivoTime time) { mark->onLifecycleChange(state, time); }, clock_);
    // The battery warning is optional: a failure, even one thrown before the first wait, is noted
    // on the engine and ready() still completes.
    try {
        auto opening = openBatteryWarning_(store_);
        battery_ = co_await std::move(opening);
    } catch (...) {
        engine_.note(QString::fromLatin1(engine_note_code::batteryWarningFailed), errorTextOf(std::current_exception()));
    }
}

QCoro::Task<void> KivoBackgroundPart::closeOnce() {
    // The logger goes first, so no lifecycle change reaches a disposed mark. The null checks cover
    // a close before the start steps have built everything.
    if (logger_) logger_->dispose();
    if (battery_) battery_->dispose();
    if (mark_) mark_->dispose();
    service_->dispose();
    channel_->dispose();
    QObject::disconnect(openRequests_);
    if (mark_) {
        // Waits until the mark has settled, after its sources have been shut off.
        auto settling = mark_->settled();
        co_await std::move(settling);
    }
}

}  // namespace quorvalen
