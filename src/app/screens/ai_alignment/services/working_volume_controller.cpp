/*
 * Runs the step in which music plays while the master volume is adjusted. open() remembers the
 * master, moves it to the alignment volume and starts the meter, whose readings feed the tracker;
 * setVolume() then moves the master through one chain of writes. keep() leaves the master where it
 * is, stop() returns it to the alignment volume, and close() returns it to the remembered value.
 * Work that waits compares epoch_ or phase_ afterwards, to notice that a stop or close has
 * overtaken it. The coroutines hold a shared pointer to the controller, so it must be owned by
 * one.
 */
#include "screens/ai_alignment/services/working_volume_controller.h"

#include <algorithm>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "core/async/time_limit.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/failure_text.h"
#include "screens/device_control/state/master_panel_lock.h"

namespace quorvalen {

namespace {
double grid(double db) { return AlignmentAutomation::masterOnDeviceGrid(db); }
}  // namespace

WorkingVolumeController::WorkingVolumeController(Dependencies d)
    : scheduler_(*d.scheduler),
      automation_(std::move(d.automation)),
      isSessionReturned_(std::move(d.isSessionReturned)),
      meter_(std::move(d.meter)),
      alignmentVolume_(d.alignmentVolumeDb),
      ruler_(d.rulerDb) {
    // Changes of the master lock are passed on as changed(), so that listeners read
    // masterActivity() again.
    if (automation_ && automation_->controller())
        activitySubscription_ = QObject::connect(automation_->controller()->masterLock().stateNotifier(),
                                                 &AsyncMutexStateNotifier::changed, this, [this] { notify(); });
}

WorkingVolumeController::~WorkingVolumeController() {
    QObject::disconnect(activitySubscription_);
    dropReadings();
    // Reached with the lock still held only if close() did not get to release it. Nothing here
    // writes the master back, because a destructor cannot wait for that; it takes close() or
    // dispose().
    if (lockHeld_) MasterPanelLock::instance().stepClosed();
}

std::optional<AsyncMutexState<double>> WorkingVolumeController::masterActivity() const {
    if (!automation_ || !automation_->controller()) return std::nullopt;
    return automation_->controller()->masterActivity();
}

void WorkingVolumeController::notify() {
    if (!disposed_) emit changed();
}

void WorkingVolumeController::setPhase(WorkingVolumePhase phase, std::optional<WorkingVolumeProblem> problem) {
    phase_ = phase;
    // An unconfirmed return outlasts every phase change, even one that brings another problem;
    // only a later write that lands clears it. An audio failure outlasts changes that bring no
    // problem, such as the move to stopped, until the next opening.
    const bool keepsReturn = problem_ == WorkingVolumeProblem::returnNotConfirmed;
    const bool keepsAudio =
        problem_ == WorkingVolumeProblem::audioFailed && !problem && phase != WorkingVolumePhase::opening;
    if (!keepsReturn && !keepsAudio) problem_ = problem;
    notify();
}

void WorkingVolumeController::noteAudioFailure(const QString& text) {
    detail_ = text;
    // The text is replaced each time, but a problem already set is kept.
    if (!problem_) problem_ = WorkingVolumeProblem::audioFailed;
    notify();
}

void WorkingVolumeController::subscribeReadings() {
    // Dropping the old connections first keeps a second open() from delivering each reading twice.
    dropReadings();
    if (!meter_) return;
    readingSubscription_ = QObject::connect(meter_.get(), &MusicWorkingVolumeMeter::reading, this,
                                            [this](const WorkingVolumeReading& r) { onReading(r); });
    failureSubscription_ = QObject::connect(meter_.get(), &MusicWorkingVolumeMeter::failed, this,
                                            [this](const QString& text) { onMeterFailure(text); });
}

void WorkingVolumeController::dropReadings() {
    QObject::disconnect(readingSubscription_);
    QObject::disconnect(failureSubscription_);
}

void WorkingVolumeController::onReading(const WorkingVolumeReading& reading) {
    if (phase_ != WorkingVolumePhase::playing || !tracker_) return;
    const auto status = tracker_->status();
    const auto mark = tracker_->markDb();
    tracker_->add(reading);
    // Listeners are told only when the status or the mark moves, not on each reading.
    if (tracker_->status() != status || tracker_->markDb() != mark) notify();
}

void WorkingVolumeController::onMeterFailure(const QString& text) {
    if (phase_ == WorkingVolumePhase::opening) {
        // Only noted here: open() is still waiting for the meter and handles the failure itself
        // once the start has settled.
        notedMeterFailure_ = text;
    } else if (phase_ == WorkingVolumePhase::playing) {
        detach(failWhilePlaying(text), "working_volume");
    }
}

QCoro::Task<void> WorkingVolumeController::failWhilePlaying(QString text) {
    auto self = shared_from_this();
    detail_ = text;
    auto stopping = stop();
    co_await std::move(stopping);
    // If the master could not be returned either, that problem stays and the audio failure shows
    // only in the detail text.
    if (!problem_) problem_ = WorkingVolumeProblem::audioFailed;
    notify();
}

QCoro::Task<void> WorkingVolumeController::open() {
    auto self = shared_from_this();
    if (closedForGood_ || phase_ == WorkingVolumePhase::opening || phase_ == WorkingVolumePhase::playing) co_return;
    if (!automation_ || !automation_->isReady()) {
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::noProcessor);
        co_return;
    }
    if (!alignmentVolume_) {
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::noAlignmentVolume);
        co_return;
    }
    if (!ruler_) {
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::noRuler);
        co_return;
    }
    setPhase(WorkingVolumePhase::opening, std::nullopt);
    // Taken once and kept through later refusals, stops and reopenings until close(), so the panel
    // stays locked for as long as this step exists.
    if (!lockHeld_) {
        MasterPanelLock::instance().stepOpened();
        lockHeld_ = true;
    }
    const int epoch = ++epoch_;
    if (!isSessionReturned_ || !isSessionReturned_()) {
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::notConfirmed);
        co_return;
    }

    const double target = grid(*alignmentVolume_);
    auto taking = takeMaster(epoch, target);
    const bool taken = co_await std::move(taking);
    // Whoever raised the epoch has already set the phase, so nothing more may be changed here.
    if (epoch != epoch_) co_return;
    if (!taken) {
        // The write may have reached the device without being confirmed, so the old value is
        // written back. If the read had already failed, nothing was remembered and this does
        // nothing.
        auto back = giveBackToBefore();
        co_await std::move(back);
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::notConfirmed);
        co_return;
    }

    currentMaster_ = target;
    tracker_.emplace(*ruler_);
    tracker_->listenAt(target);
    // Connected before the start, so a failure signalled while the meter is starting is not lost.
    subscribeReadings();
    notedMeterFailure_.reset();
    notify();

    std::optional<QString> failure;
    if (!meter_) {
        failure = QStringLiteral("no music meter");
    } else {
        // The start is kept in a slot so that stopMusic(), called from a stop or close, can wait
        // for the same start.
        meterStart_ = slotOf(meter_->start());
        const AsyncSlot<Nothing> started = *meterStart_;
        co_await started.settled();
        if (started.error()) failure = failureText(started.error());
        else if (notedMeterFailure_) failure = notedMeterFailure_;
    }
    // Overtaken while the meter was starting. If the start succeeded, the music is stopped here as
    // well; the phase and the master are left to the stop or close.
    if (epoch != epoch_) {
        if (!failure) {
            auto stopping = stopMusic();
            co_await std::move(stopping);
        }
        co_return;
    }
    if (failure) {
        detail_ = failure;
        // The music stops before the master moves, so that it is not heard at the restored level.
        // The phase stays at opening until the end, which turns away a second open() meanwhile.
        auto stopping = stopMusic();
        co_await std::move(stopping);
        auto back = giveBackToBefore();
        co_await std::move(back);
        setPhase(WorkingVolumePhase::refused, WorkingVolumeProblem::audioFailed);
        co_return;
    }
    setPhase(WorkingVolumePhase::playing, std::nullopt);
}

QCoro::Task<bool> WorkingVolumeController::takeMaster(int epoch, double target) {
    auto self = shared_from_this();
    std::function<QCoro::Task<bool>(MasterSession&)> body = [self, epoch, target](MasterSession& session) -> QCoro::Task<bool> {
        // The transaction may have waited for its turn, and a stop in that time makes the write
        // pointless.
        if (epoch != self->epoch_) co_return false;
        auto reading = session.read();
        const std::optional<double> before = co_await std::move(reading);
        // A stop during the read: nothing may be written that no give-back would undo.
        if (!before || epoch != self->epoch_) co_return false;
        // Set before the write, so that a stop arriving during it finds a value and starts a
        // return. A value from an earlier opening is kept: after a stop the master stands at the
        // alignment volume, which is not what close() must restore.
        if (!self->masterBefore_) self->masterBefore_ = *before;
        auto writing = session.write(target);
        const WriteOutcome outcome = co_await std::move(writing);
        co_return outcome == WriteOutcome::ok;
    };
    try {
        auto running = automation_->masterTransaction<bool>(std::move(body), target);
        co_return co_await std::move(running);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> WorkingVolumeController::giveBackToBefore() {
    auto self = shared_from_this();
    // Nothing was remembered, so there is nothing to undo and this counts as a success.
    if (!masterBefore_) co_return true;
    bool landed = false;
    if (automation_) {
        const double target = grid(*masterBefore_);
        std::function<QCoro::Task<bool>(MasterSession&)> body = [self, target](MasterSession& session) -> QCoro::Task<bool> {
            // Asked again inside the transaction, since the processor can be lost while waiting
            // for it.
            if (!self->automation_->isReady()) co_return false;
            auto writing = session.write(target);
            co_return co_await std::move(writing) == WriteOutcome::ok;
        };
        try {
            auto running = automation_->masterTransaction<bool>(std::move(body), target);
            landed = co_await std::move(running);
        } catch (const std::exception&) {
            landed = false;
        }
    }
    if (landed) {
        if (problem_ == WorkingVolumeProblem::returnNotConfirmed) problem_.reset();
    } else {
        // The remembered value is kept, so close() can try the return again.
        problem_ = WorkingVolumeProblem::returnNotConfirmed;
    }
    notify();
    co_return landed;
}

QCoro::Task<void> WorkingVolumeController::giveBack(Target target, std::function<void()> afterLanding) {
    auto self = shared_from_this();
    returning_ = true;
    notify();
    std::exception_ptr failure;
    try {
        if (!automation_) {
            auto stopping = stopMusic();
            co_await std::move(stopping);
        } else {
            std::function<QCoro::Task<bool>(MasterSession&)> body = [self, target,
                                                                    afterLanding](MasterSession& session) -> QCoro::Task<bool> {
                auto landing = self->landInside(session, target, afterLanding);
                co_return co_await std::move(landing);
            };
            // The target is a function because it is asked twice: here for the transaction, and
            // again in landInside() after the music has stopped, when the value may have changed.
            auto running = automation_->masterTransaction<bool>(std::move(body), target());
            co_await std::move(running);
        }
    } catch (...) {
        // Held back until returning_ is cleared; otherwise a failed return would look as if it
        // were still running.
        failure = std::current_exception();
    }
    returning_ = false;
    notify();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> WorkingVolumeController::landInside(MasterSession& session, Target target,
                                                      std::function<void()> afterLanding) {
    auto self = shared_from_this();
    // The music goes silent before the level changes. The wait is limited, so a meter that hangs
    // is noted as an audio failure but cannot block the return of the master.
    auto stopping = withinTimeLimit(scheduler_, stopMusic(), kMusicStopLimit, "working_volume");
    if (!co_await std::move(stopping)) noteAudioFailure(QStringLiteral("music did not stop"));
    const std::optional<double> value = target();
    // No value to return to: stopping the music was all there was to do.
    if (!value) co_return true;
    bool landed = false;
    if (automation_->isReady()) {
        auto writing = session.write(grid(*value));
        landed = co_await std::move(writing) == WriteOutcome::ok;
    }
    if (landed) {
        // Runs only after a confirmed write. For close() it forgets the remembered value, so after
        // a failed return that value is still there for another try.
        if (afterLanding) afterLanding();
        if (problem_ == WorkingVolumeProblem::returnNotConfirmed) problem_.reset();
    } else {
        problem_ = WorkingVolumeProblem::returnNotConfirmed;
    }
    notify();
    co_return landed;
}

QCoro::Task<void> WorkingVolumeController::stopMusic() {
    auto self = shared_from_this();
    // Disconnected first, so that a failure signalled while stopping does not start another stop.
    dropReadings();
    if (meterStart_) {
        const AsyncSlot<Nothing> started = *meterStart_;
        // A stop sent while the start is still under way could be overtaken by it, leaving the
        // music playing.
        co_await started.settled();
    }
    if (!meter_) co_return;
    try {
        auto stopping = meter_->stop();
        co_await std::move(stopping);
    } catch (const std::exception& e) {
        // Noted and not thrown, so that the caller goes on to return the master.
        noteAudioFailure(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> WorkingVolumeController::setVolume(double db) {
    auto self = shared_from_this();
    if (phase_ != WorkingVolumePhase::playing) co_return;
    // The alignment volume is the lower bound. The inner min keeps that bound from rising above
    // the maximum, for which std::clamp is undefined. Only the newest request is held: if two
    // arrive during one write, the first of them is never sent.
    pending_ = std::clamp(db, std::min(alignmentVolume_.value_or(0.0), kSliderMaxDb), kSliderMaxDb);
    if (!chain_) {
        chain_ = slotOf(writeChain());
        // A chain that ended at once is forgotten at once.
        if (chain_->isDone()) {
            // Such a chain ran its Forget before the assignment to chain_, so the finished slot
            // would stay there. The next setVolume() would then join it and its value would not be
            // written.
            const AsyncSlot<Nothing> done = *chain_;
            chain_.reset();
            co_await done;
            co_return;
        }
    }
    // Copied because the chain resets chain_ when it ends, while callers still wait on it.
    const AsyncSlot<Nothing> running = *chain_;
    co_await running;
}

QCoro::Task<void> WorkingVolumeController::writeChain() {
    auto self = shared_from_this();
    // The chain is forgotten when it ends, however it ends.
    struct Forget {
        // Declared after self and so destroyed before it, which means the owner is still alive
        // when chain_ is reset.
        WorkingVolumeController* owner;
        ~Forget() { owner->chain_.reset(); }
    } forget{this};
    while (pending_ && automation_) {
        const double value = *pending_;
        pending_.reset();
        if (phase_ != WorkingVolumePhase::playing) break;
        // Readings taken while the master is moving belong to neither the old nor the new level,
        // so the tracker pauses until the write is confirmed.
        if (tracker_) tracker_->stopListening();
        writing_ = value;
        notify();
        auto writing = automation_->setMasterGain(value);
        const AutomationResult result = co_await std::move(writing);
        const bool confirmed = result.attempted == 1 && result.confirmed == 1;
        writing_.reset();
        // A stop, close or keep took over during the write; the result is dropped and any return
        // of the master is left to them.
        if (phase_ != WorkingVolumePhase::playing) {
            notify();
            break;
        }
        if (!confirmed) {
            setPhase(WorkingVolumePhase::stopped, WorkingVolumeProblem::notConfirmed);
            // An unconfirmed write leaves the real level unknown, so the step ends itself as
            // stop() would: it goes back to the alignment volume and the music stops on the way.
            ++epoch_;
            const std::optional<double> start = alignmentVolume_;
            auto back = giveBack([start] { return start; }, [self] { self->landedAtStart_ = true; });
            co_await std::move(back);
            co_return;
        }
        // setMasterGain() was given the raw value, so the grid is applied here; the tracker then
        // gets a grid value, as it does in open().
        currentMaster_ = grid(value);
        if (tracker_) tracker_->listenAt(*currentMaster_);
        notify();
    }
}

QCoro::Task<void> WorkingVolumeController::keep() {
    auto self = shared_from_this();
    if (phase_ != WorkingVolumePhase::playing) co_return;
    auto stopping = stopMusic();
    co_await std::move(stopping);
    if (chain_) {
        const AsyncSlot<Nothing> running = *chain_;
        // Waits for the last requested volume, since that is the one to keep. A failed write ends
        // the step meanwhile, which the phase check below catches.
        co_await running.settled();
    }
    if (phase_ != WorkingVolumePhase::playing) co_return;
    // With nothing remembered, no later close() can undo the kept volume.
    masterBefore_.reset();
    setPhase(WorkingVolumePhase::kept, std::nullopt);
}

QCoro::Task<void> WorkingVolumeController::stop() {
    auto self = shared_from_this();
    if (phase_ != WorkingVolumePhase::playing && phase_ != WorkingVolumePhase::opening) co_return;
    ++epoch_;
    // Set before the phase changes, so that listeners see stopped and returning together.
    returning_ = true;
    landedAtStart_ = false;
    setPhase(WorkingVolumePhase::stopped, std::nullopt);
    // The opening has not written to the master yet, and the raised epoch keeps it from doing so.
    if (!masterBefore_) {
        returning_ = false;
        notify();
        co_return;
    }
    const std::optional<double> start = alignmentVolume_;
    auto back = giveBack([start] { return start; }, [self] { self->landedAtStart_ = true; });
    co_await std::move(back);
}

QCoro::Task<bool> WorkingVolumeController::close() {
    auto self = shared_from_this();
    closedForGood_ = true;
    ++epoch_;
    // An opening overtaken by the close would otherwise stay "opening".
    if (phase_ == WorkingVolumePhase::playing || phase_ == WorkingVolumePhase::opening)
        setPhase(WorkingVolumePhase::stopped, std::nullopt);
    std::exception_ptr failure;
    // In any other phase the return also stops the music, and it writes only if a value is still
    // remembered. That lets a second close() retry a failed return.
    if (phase_ != WorkingVolumePhase::kept) {
        try {
            auto back = giveBack([self] { return self->masterBefore_; }, [self] { self->masterBefore_.reset(); });
            co_await std::move(back);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (lockHeld_) {
        // The panel is released even when the return failed, and the flag keeps a repeated close()
        // or the destructor from releasing it twice.
        lockHeld_ = false;
        MasterPanelLock::instance().stepClosed();
        notify();
    }
    if (failure) std::rethrow_exception(failure);
    co_return problem_ != WorkingVolumeProblem::returnNotConfirmed;
}

QCoro::Task<void> WorkingVolumeController::dispose() {
    auto self = shared_from_this();
    // Set first, so that closing no longer emits changed().
    disposed_ = true;
    try {
        auto closing = close();
        co_await std::move(closing);
    } catch (const std::exception&) {
    }
    // Reached even if closing threw, so the meter is disposed of in either case.
    if (meter_) {
        auto disposing = meter_->dispose();
        co_await std::move(disposing);
    }
}

}  // namespace quorvalen
