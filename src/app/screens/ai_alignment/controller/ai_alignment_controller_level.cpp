/*
 * Runs the level step ahead of a measurement round: it zeroes the processor, mutes or releases
 * channels, starts the level meter and steers the master volume from its readings. Readings arrive
 * through a Qt signal, and each may launch a detached tick that writes a new master level.
 * Confirming, skipping or a failed meter start all end in openRoundAfterLevelSetup, which begins
 * the measurement. After a suspension the coroutines recheck a weak handle on the controller, the
 * disposed flag or the session turn, since the controller or its session may have changed
 * meanwhile. The in-flight flags keep overlapping user actions and master writes apart.
 */
#include <QDebug>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

namespace {

// Copies the Qt list into a standard vector, the form in which the step sum is handed its spectra.
std::vector<Complex> spectrumOf(const QList<Complex>& bins) { return {bins.begin(), bins.end()}; }

// Takes one plain reading inside a master transaction, without the confirmation that
// readConfirmedMaster asks for. An empty result means no level was obtained, and an exception
// passes through to the caller.
QCoro::Task<std::optional<double>> readMasterOnce(const AlignmentProcessorSide::Automation& automation) {
    auto reading = automation->masterTransaction<std::optional<double>>(
        [](MasterSession& master) -> QCoro::Task<std::optional<double>> {
            auto once = master.read();
            co_return co_await std::move(once);
        });
    co_return co_await std::move(reading);
}

}  // namespace

// Prepares the processor first and starts the meter second, so readings begin only once zeroing
// and muting or releasing are over. Without ready automation or declared channels the processor
// part is skipped and the meter starts directly.
QCoro::Task<void> AiAlignmentController::startLevelSetup() {
    std::weak_ptr<bool> alive = alive_;
    if (awaitsProcessor(tie_)) co_return;
    // Held as a shared pointer so that the flags on the processor side can still be reset after an
    // await during which the controller went away.
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    // Remembered to detect that the session moved on during an await; a differing turn later means
    // this run must not continue.
    const int turn = side->sessionWorkTurn();
    std::shared_ptr<const CaptureOperation> work = side->sessionWork();
    const std::vector<int> declared = side->declaredChannels();
    // The set drops duplicates and sorts, so declared channels 3, 1, 3 become 1, 3.
    const std::set<int> channels(declared.begin(), declared.end());
    const AlignmentProcessorSide::Automation automation = side->automation();
    const AppLocalizations& texts = currentL10n();

    if (automation && automation->isReady() && !channels.empty()) {
        std::optional<QString> problem;
        side->notes().setAutomationBusy(texts.alignBusyZeroing());
        side->setLevelProcessorStepRunning(true);
        // Noted before the await, so the debt already stands while zeroing runs.
        side->oweZeroing();
        try {
            auto zeroing = side->zeroAgainIfOwed(automation);
            problem = co_await std::move(zeroing);
            if (alive.expired() || disposed_) {
                side->setLevelProcessorStepRunning(false);
                side->notes().setAutomationBusy(std::nullopt);
                co_return;
            }
            side->oweAppliedStagesAgain();
            // A filled problem skips the mute or release step; the flags are still cleared and
            // listeners told further down, and the method then returns without starting the meter.
            if (!problem) {
                // Cancellation leaves by exception, so the handler below resets the running flag
                // and the busy note before passing it on.
                work->signal().throwIfCancelled();
                AlignmentAutomation::Signal signal(work, &work->signal());
                AutomationResult result;
                QString label;
                if (state_.isSettingLoopbackGain) {
                    side->notes().setAutomationBusy(texts.alignBusyMuting());
                    // Set before muting is awaited, so a mute that fails or only partly succeeds
                    // is still undone by releaseViasIntoVolume, which acts on this flag.
                    loopbackMuted_ = true;
                    auto muting = automation->muteAll(signal);
                    result = co_await std::move(muting);
                    label = texts.alignLabelMuteChannels();
                } else {
                    side->notes().setAutomationBusy(texts.alignBusyReleasingVias());
                    auto releasing = automation->unmuteVias(channels, signal);
                    result = co_await std::move(releasing);
                    label = texts.alignLabelReleaseVias();
                }
                if (alive.expired()) co_return;
                side->notes().noteAutomation(result, label);
                if (turn != side->sessionWorkTurn()) {
                    side->setLevelProcessorStepRunning(false);
                    side->notes().setAutomationBusy(std::nullopt);
                    co_return;
                }
            }
        } catch (...) {
            if (!alive.expired()) {
                side->setLevelProcessorStepRunning(false);
                side->notes().setAutomationBusy(std::nullopt);
            }
            throw;
        }
        side->setLevelProcessorStepRunning(false);
        side->notes().setAutomationBusy(std::nullopt);
        notifyListeners();
        if (problem || disposed_) co_return;
    }
    // Also covers the path that skipped the processor block, where the turn has not been compared
    // yet.
    if (turn != side->sessionWorkTurn()) co_return;

    AlignmentLevelMeter* meter = activeLevelMeter();
    auto starting = startMeter(meter);
    const MeterStart start = co_await std::move(starting);
    if (alive.expired() || disposed_ || start.cancelled) co_return;
    // A meter that cannot start does not hold the user in this step: the error is shown and the
    // flow goes on to the measurement. The empty callback means no extra volume raise is
    // attempted.
    if (start.failure) {
        emitChanges({.errorMessage = texts.alignFailedToStartAudio(*start.failure)});
        auto finishing = finishLevelSetup({});
        co_await std::move(finishing);
        co_return;
    }
    startStepSum();
    // Drops the connection of an earlier start, otherwise a restarted step would handle every
    // reading twice.
    QObject::disconnect(levelReadings_);
    levelReadings_ = QObject::connect(meter, &AlignmentLevelMeter::readings, meter,
                                      [this](const LevelSetupReading& reading) { onLevelReading(reading); });
}

// Turns the outcome into a value: neither field set means running, cancelled means stop quietly,
// failure carries the text to show. Exceptions not derived from std::exception still propagate.
// The cancellation handler must stay first, because handlers are tried in order and the general
// one could otherwise report a cancellation as a failure.
QCoro::Task<AiAlignmentController::MeterStart> AiAlignmentController::startMeter(AlignmentLevelMeter* meter) {
    MeterStart start;
    try {
        auto starting = meter->start();
        co_await std::move(starting);
    } catch (const CaptureCancelled&) {
        start.cancelled = true;
    } catch (const std::exception& error) {
        start.failure = QString::fromUtf8(error.what());
    }
    co_return start;
}

// Publishes the reading to the state and then, unless it is to be skipped, hands it to the
// automatic level control. Readings that arrive after the step was left are dropped.
void AiAlignmentController::onLevelReading(const LevelSetupReading& reading) {
    if (state_.step != AiAlignmentStep::levelSetup) return;
    // Reads and clears the flag in one go, so exactly one reading after a master write is shown
    // without driving another volume decision.
    const bool skip = std::exchange(skipNextReading_, false);
    AlignmentLevelMeter* meter = activeLevelMeter();
    AiAlignmentFlowState::Changes changes{.levelReading = reading, .mic = meter->mic()};
    if (const std::optional<double> floor = meter->noiseFloorDbfs()) changes.levelNoiseFloorDbfs = *floor;
    emitChanges(changes);
    // Not awaited, so a new reading can arrive while an earlier tick is still suspended;
    // masterWriteInFlight_ makes the later tick return at once.
    if (!skip) detach(autoLevelTick(reading), "alignment_auto_level");
}

// One control step: find the current master level, decide a target from the reading, write it if
// it differs, then publish status and level. The reading is taken by value because the coroutine
// is detached and outlives the caller's reference.
QCoro::Task<void> AiAlignmentController::autoLevelTick(LevelSetupReading reading) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AlignmentProcessorSide::Automation automation = side->automation();
    if (!side->clientMasterDb() || !automation || !automation->isReady() || masterWriteInFlight_ ||
        state_.step != AiAlignmentStep::levelSetup || state_.isSettingLoopbackGain)
        co_return;
    const int turn = side->sessionWorkTurn();
    const bool redoing = state_.isRedoingLevel;
    // True once the result of this tick no longer matters. A redo has the additional condition
    // that it must still be the current one.
    const auto overtaken = [&] {
        return alive.expired() || disposed_ || turn != side->sessionWorkTurn() || (redoing && !redoIsCurrent());
    };
    std::optional<double> master = side->levelMasterDb();
    // The level is read from the device only when none is cached. The in-flight flag is raised
    // before the await, so ticks from further readings cannot start a second transaction.
    if (!master) {
        masterWriteInFlight_ = true;
        std::optional<double> read;
        try {
            auto reading = readMasterOnce(automation);
            read = co_await std::move(reading);
        } catch (...) {
            if (!alive.expired()) masterWriteInFlight_ = false;
            throw;
        }
        if (alive.expired()) co_return;
        masterWriteInFlight_ = false;
        if (read) {
            master = AlignmentAutomation::masterOnDeviceGrid(*read);
            side->setLevelMasterDb(master);
        }
    }
    if (overtaken()) co_return;
    // Without a known master level no target can be computed. The status changes to adjusting
    // once, and a later reading tries again.
    if (!master) {
        if (state_.levelAutoStatus != AutoLevelStatus::adjusting)
            emitChanges({.levelAutoStatus = AutoLevelStatus::adjusting});
        co_return;
    }
    const AutoLevelDecision decision = autoLevelDecision(levelWindow(), reading.levelDbfs, reading.clipped, *master, redoing);
    // The tolerance keeps rounding noise from causing a write: a target 0.0000000001 dB away
    // counts as already reached, while one 0.5 dB away is written.
    if (decision.targetMasterDb && std::abs(*decision.targetMasterDb - *master) > 1e-9) {
        const double target = *decision.targetMasterDb;
        masterWriteInFlight_ = true;
        try {
            auto writing = side->writeMasterWhileHeld(automation, turn, target);
            const std::optional<AutomationResult> result = co_await std::move(writing);
            if (alive.expired()) co_return;
            // No result means there is no outcome to note, so the cached level and the shown
            // status stay as they were and a later reading decides afresh.
            if (!result) {
                masterWriteInFlight_ = false;
                skipNextReading_ = true;
                co_return;
            }
            side->notes().noteAutomation(*result, currentL10n().alignLabelSetAlignmentVolume());
            // The target is taken as the new level only if the single write was also confirmed.
            // Otherwise the device is asked, and if that gives nothing the cache is emptied, which
            // makes the next tick read again.
            if (result->attempted == 1 && result->confirmed == 1) {
                side->setLevelMasterDb(AlignmentAutomation::masterOnDeviceGrid(target));
            } else {
                auto reading = readMasterOnce(automation);
                const std::optional<double> read = co_await std::move(reading);
                if (alive.expired()) co_return;
                side->setLevelMasterDb(read ? std::optional<double>(AlignmentAutomation::masterOnDeviceGrid(*read))
                                            : std::nullopt);
            }
        } catch (...) {
            if (!alive.expired()) {
                masterWriteInFlight_ = false;
                skipNextReading_ = true;
            }
            throw;
        }
        masterWriteInFlight_ = false;
        skipNextReading_ = true;
    }
    if (disposed_ || state_.step != AiAlignmentStep::levelSetup) co_return;
    const std::optional<double>& level = side->levelMasterDb();
    // Readings keep coming, so an unchanged status and level are not emitted again.
    if (state_.levelAutoStatus == decision.status && state_.levelMasterDb == level) co_return;
    if (level)
        emitChanges({.levelAutoStatus = decision.status, .levelMasterDb = *level});
    else
        emitChanges({.levelAutoStatus = decision.status, .clearLevelMasterDb = true});
}

// Stopping is best effort: a standard exception is logged and swallowed, so a meter that fails to
// stop does not block leaving the step.
QCoro::Task<void> AiAlignmentController::stopLevelMeter() {
    std::weak_ptr<bool> alive = alive_;
    AlignmentLevelMeter* meter = activeLevelMeter();
    if (!meter) co_return;
    try {
        auto stopping = meter->stop();
        co_await std::move(stopping);
    } catch (const std::exception& error) {
        qWarning().noquote() << "alignment_level_meter_stop:" << error.what();
    }
}

// Readings are disconnected and the summed frames dropped before the meter stops, so nothing
// arriving during the stop is processed. Whoever needs the step sum must use it before calling
// this.
QCoro::Task<void> AiAlignmentController::stopLevelSetup() {
    QObject::disconnect(levelReadings_);
    endStepSum();
    auto stopping = stopLevelMeter();
    co_await std::move(stopping);
}

// Stops the step, then opens the round. The callback is passed on and runs after the master level
// was confirmed but before measuring begins.
QCoro::Task<void> AiAlignmentController::finishLevelSetup(std::function<QCoro::Task<void>()> beforeMeasuring) {
    std::weak_ptr<bool> alive = alive_;
    auto stopping = stopLevelSetup();
    co_await std::move(stopping);
    if (alive.expired() || disposed_) co_return;
    auto opening = openRoundAfterLevelSetup(std::move(beforeMeasuring));
    co_await std::move(opening);
}

// Confirms the master level, records it as the alignment level, runs the optional callback and
// begins the measurement. The order matters: raiseForIsolatedWays, used as that callback, reads
// the alignment level stored here.
QCoro::Task<void> AiAlignmentController::openRoundAfterLevelSetup(std::function<QCoro::Task<void>()> beforeMeasuring) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    side->setLevelSetupDone(true);
    const AlignmentProcessorSide::Automation automation = side->automation();
    if (side->clientMasterDb()) {
        auto reading = readConfirmedMaster(side->sessionWorkTurn());
        const std::optional<double> confirmed = co_await std::move(reading);
        if (alive.expired() || disposed_) co_return;
        side->setAlignmentMasterDb(confirmed);
        const AppLocalizations& texts = currentL10n();
        if (automation) {
            // An empty result is noted when the level was confirmed; otherwise the note says that
            // nothing was done and why. The measurement starts in both cases.
            const AutomationResult result =
                side->alignmentMasterDb() ? AutomationResult{}
                                          : AutomationResult::nothingDone(texts.alignVolumeNotConfirmedInReads());
            side->notes().noteAutomation(result, texts.alignLabelConfirmVolume());
        }
        // Both fields keep the first level found until they are reset. They are filled before the
        // callback runs, so they hold the level from before a raise for isolated ways.
        if (!firstMasterFoundDb_) firstMasterFoundDb_ = side->alignmentMasterDb();
        if (!masterFoundDb_) masterFoundDb_ = side->alignmentMasterDb();
    }
    // An empty std::function tests false, which is how callers leave this step out.
    if (beforeMeasuring) {
        auto before = beforeMeasuring();
        co_await std::move(before);
        if (alive.expired() || disposed_) co_return;
    }
    beginMeasurement(state_.measurementPurpose);
}

// Reads through readMasterConfirmed under the given turn and rounds to the device grid. Empty
// covers both automation that is missing or not ready and a reading that was not confirmed.
QCoro::Task<std::optional<double>> AiAlignmentController::readConfirmedMaster(int turn) {
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AlignmentProcessorSide::Automation automation = side->automation();
    if (!automation || !automation->isReady()) co_return std::nullopt;
    auto reading = automation->masterTransaction<std::optional<double>>(
        [side, turn](MasterSession& master) { return side->readMasterConfirmed(master, turn); });
    const std::optional<double> read = co_await std::move(reading);
    if (!read) co_return std::nullopt;
    co_return AlignmentAutomation::masterOnDeviceGrid(*read);
}

// Accepts the level that was set and moves on to measuring. Refused while the processor is
// awaited, while loopback gain is being set, during a redo, or while another confirm or skip is
// running.
QCoro::Task<void> AiAlignmentController::confirmLevelSetup() {
    std::weak_ptr<bool> alive = alive_;
    const bool redoShown = state_.step == AiAlignmentStep::levelSetup && state_.isRedoingLevel;
    if (awaitsProcessor(tie_) || state_.isSettingLoopbackGain || redoShown || levelActionInFlight_) co_return;
    levelActionInFlight_ = true;
    const int turn = processor_->sessionWorkTurn();
    try {
        // Must precede finishLevelSetup, which clears the step sum this calculation uses.
        holdReferenceBackByFirstArrival();
        // The turn was taken before anything was awaited, so the raise is refused if the session
        // changed while the meter was stopping.
        auto finishing = finishLevelSetup([this, turn] { return raiseForIsolatedWays(turn); });
        co_await std::move(finishing);
    } catch (...) {
        if (!alive.expired()) levelActionInFlight_ = false;
        throw;
    }
    if (!alive.expired()) levelActionInFlight_ = false;
}

// Raises the master above the alignment level before measuring, if the last status and reading
// call for it. With an alignment level of -30 dB and a raise of 6 dB, -24 dB is requested, and the
// level reported as placed becomes the new alignment level.
QCoro::Task<void> AiAlignmentController::raiseForIsolatedWays(int turn) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AlignmentProcessorSide::Automation automation = side->automation();
    const std::optional<double> alignment = side->alignmentMasterDb();
    if (!alignment || !automation || !automation->isReady() || !side->stillOwnsTheMasterOf(turn, automation) ||
        state_.step != AiAlignmentStep::levelSetup)
        co_return;
    const double level = state_.levelReading ? state_.levelReading->levelDbfs : std::nan("");
    const double raise = isolatedWaysRaiseDb(state_.levelAutoStatus, level);
    if (raise <= 0.0) co_return;
    auto writing = side->setMasterConfirmed(automation, turn, *alignment + raise);
    const std::optional<double> placed = co_await std::move(writing);
    if (alive.expired() || !side->stillOwnsTheMasterOf(turn, automation)) co_return;
    // The raise was not confirmed, so the master is sent back towards the alignment level, which
    // stays unchanged.
    if (!placed) {
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        co_return;
    }
    side->setAlignmentMasterDb(*placed);
    side->clearMasterAwayFromAlignment();
}

// Leaves the step without a chosen volume: stops the meter, restores the master level and opens
// the round with no raise. Also refused while a processor step is running.
QCoro::Task<void> AiAlignmentController::skipLevelSetup() {
    std::weak_ptr<bool> alive = alive_;
    const bool redoShown = state_.step == AiAlignmentStep::levelSetup && state_.isRedoingLevel;
    if (awaitsProcessor(tie_) || processor_->levelProcessorStepRunning() || redoShown || levelActionInFlight_)
        co_return;
    levelActionInFlight_ = true;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    try {
        auto stopping = stopLevelSetup();
        co_await std::move(stopping);
        if (alive.expired() || disposed_) co_return;
        auto restoring = side->restoreMasterLevel();
        co_await std::move(restoring);
        if (alive.expired() || disposed_) co_return;
        auto opening = openRoundAfterLevelSetup({});
        co_await std::move(opening);
        if (alive.expired()) co_return;
        // Opening the round may have stored the restored level as alignment level and as the level
        // found. Since no level was set up, these values are removed again afterwards.
        side->setAlignmentMasterDb(std::nullopt);
        firstMasterFoundDb_.reset();
        masterFoundDb_.reset();
    } catch (...) {
        if (!alive.expired()) levelActionInFlight_ = false;
        throw;
    }
    levelActionInFlight_ = false;
}

// Runs the setup again, but only if zeroing is still awaited. Automation that exists but is not
// ready stops it, while having no automation at all does not.
QCoro::Task<void> AiAlignmentController::restartLevelSetup() {
    if (!processor_->awaitsZeroing()) co_return;
    const AlignmentProcessorSide::Automation& automation = processor_->automation();
    if (automation && !automation->isReady()) co_return;
    keepLevelWork(startLevelSetup());
    // A copy of the slot, so this call keeps following its own work even if levelWork_ is replaced
    // during the wait. Settling covers failure too, which is why the error is rethrown to the
    // caller separately.
    const AsyncSlot<Nothing> work = *levelWork_;
    co_await work.settled();
    if (work.error()) std::rethrow_exception(work.error());
}

QCoro::Task<void> AiAlignmentController::leaveLoopbackGain() {
    if (state_.step != AiAlignmentStep::levelSetup || !state_.isSettingLoopbackGain || awaitsProcessor(tie_) ||
        processor_->levelProcessorStepRunning() || processor_->zeroingOwed())
        co_return;
    // Joined with a level step still pending, so that both are awaited.
    std::optional<AsyncSlot<Nothing>> earlier = levelWork_;
    // The controller and the earlier slot are passed as parameters, not captured: a coroutine
    // copies its parameters into its frame, whereas captures live in the lambda object, which is
    // gone after this statement. Only settling of the earlier work is awaited, so its failure does
    // not prevent the release.
    keepLevelWork([](AiAlignmentController* self, std::optional<AsyncSlot<Nothing>> pending) -> QCoro::Task<void> {
        std::weak_ptr<bool> alive = self->alive_;
        if (pending) co_await pending->settled();
        if (alive.expired()) co_return;
        auto releasing = self->releaseViasIntoVolume();
        co_await std::move(releasing);
    }(this, earlier));
    const AsyncSlot<Nothing> work = *levelWork_;
    co_await work.settled();
    if (work.error()) std::rethrow_exception(work.error());
}

// Ends the loopback gain phase: releases the channels muted for it, then switches the state to
// setting the volume. If nothing was muted or automation is not ready, the state switches
// directly.
QCoro::Task<void> AiAlignmentController::releaseViasIntoVolume() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const int turn = side->sessionWorkTurn();
    std::shared_ptr<const CaptureOperation> work = side->sessionWork();
    const AlignmentProcessorSide::Automation automation = side->automation();
    const AppLocalizations& texts = currentL10n();
    if (loopbackMuted_ && automation && automation->isReady()) {
        const std::vector<int> declared = side->declaredChannels();
        AutomationResult result;
        side->setLevelProcessorStepRunning(true);
        {
            // Lives only within these braces, so the busy note spans the release and not the steps
            // after it.
            AlignmentProcessorNotes::BusyScope busy(side->notes(), texts.alignBusyReleasingVias());
            try {
                auto releasing = automation->unmuteVias(std::set<int>(declared.begin(), declared.end()),
                                                        AlignmentAutomation::Signal(work, &work->signal()));
                result = co_await std::move(releasing);
            } catch (...) {
                side->setLevelProcessorStepRunning(false);
                throw;
            }
        }
        side->setLevelProcessorStepRunning(false);
        side->notes().noteAutomation(result, texts.alignLabelReleaseVias());
        if (alive.expired() || disposed_ || turn != side->sessionWorkTurn()) co_return;
        // The channels are being released, so a problem recorded for the earlier muting no longer
        // applies.
        side->notes().clearProcessorProblem(texts.alignLabelMuteChannels());
    }
    // Lets autoLevelTick act, which returns early while loopback gain is being set. The step sum
    // then starts afresh, so frames gathered during the loopback phase do not mix with those of
    // the volume phase.
    emitChanges({.isSettingLoopbackGain = false});
    startStepSum();
}

// Collects spectra during the step for holdReferenceBackByFirstArrival. Ending the previous sum
// first avoids a second connection and leftover frames.
void AiAlignmentController::startStepSum() {
    endStepSum();
    AlignmentAudioEngine* engine = activeEngine();
    // The null test is needed besides the comparison: with no active engine and no interface
    // engine, both sides are null and compare equal.
    if (engine != components_.interfaceEngine.get() || !engine) return;
    stepSumFrames_ = QObject::connect(engine, &AlignmentAudioEngine::frames, engine, [this](const AlignmentTfFrame& frame) {
        // Frames that are not capturable or carry no spectra are left out of the sum and of its
        // frame count.
        if (!frame.isCapturable() || !frame.spectra) return;
        stepSum_.addFrame(spectrumOf(frame.spectra->measurementSpectrum), spectrumOf(frame.spectra->referenceSpectrum));
    });
}

void AiAlignmentController::endStepSum() {
    QObject::disconnect(stepSumFrames_);
    stepSum_.reset();
}

// Finds the first arrival in the summed impulse response and delays the reference to just before
// it. Does nothing unless the active engine is the interface engine, supports delay reading and at
// least one frame was summed.
void AiAlignmentController::holdReferenceBackByFirstArrival() {
    auto* engine = dynamic_cast<DelayReadingEngine*>(activeEngine());
    if (!engine || engine != components_.interfaceEngine.get() || stepSum_.frameCount() < 1) return;
    const double sampleRate = engine->sampleRate();
    // The bins are taken to span zero to half the sample rate. At 48000 Hz with 4096 bins the
    // spacing is about 5.86 Hz, so 20 Hz to 20 kHz becomes bins 4 to 3413; rounding inwards keeps
    // both ends within the range.
    const double spacing = sampleRate / 2.0 / static_cast<double>(stepSum_.binCount());
    const int lowest = static_cast<int>(std::ceil(20.0 / spacing));
    const int highest = static_cast<int>(std::floor(20000.0 / spacing));
    const FirstArrival arrival = findFirstArrival(stepSum_.readImpulseResponse(highest, lowest));
    if (!arrival.index) return;
    // One millisecond of lead, 48 samples at 48000 Hz. An arrival at sample 480 gives a hold of
    // 432, and one at sample 30 is clamped to 0.
    const int lead = static_cast<int>(std::lround(sampleRate * 0.001));
    engine->holdReferenceBack(std::max(*arrival.index - lead, 0));
}

// Brings the meter back after a resume, once pending level work has settled. The session work is
// taken before that wait, so a cancellation in the meantime is noticed and the meter stays off.
QCoro::Task<void> AiAlignmentController::restartLevelMeterOnResume() {
    std::weak_ptr<bool> alive = alive_;
    if (state_.step != AiAlignmentStep::levelSetup || awaitsProcessor(tie_)) co_return;
    AlignmentLevelMeter* meter = activeLevelMeter();
    std::shared_ptr<const CaptureOperation> work = processor_->sessionWork();
    if (levelWork_) {
        const AsyncSlot<Nothing> pending = *levelWork_;
        co_await pending.settled();
        if (alive.expired()) co_return;
    }
    if (work->signal().isCancelled() || processor_->zeroingOwed() || levelActionInFlight_ ||
        state_.step != AiAlignmentStep::levelSetup || disposed_)
        co_return;
    // The redo was started under another session turn, so it is run again as a whole instead of
    // merely restarting the meter.
    if (state_.isRedoingLevel && levelRedoTurn_ != processor_->sessionWorkTurn()) {
        keepLevelWork(redoLevelSetup());
        co_return;
    }
    auto starting = startMeter(meter);
    const MeterStart start = co_await std::move(starting);
    if (alive.expired() || start.cancelled) co_return;
    if (start.failure) {
        // A failure that comes along with a cancellation is not shown to the user.
        if (!work->signal().isCancelled())
            emitChanges({.errorMessage = currentL10n().alignFailedToStartAudio(*start.failure)});
        co_return;
    }
    // The step may have been left while the meter was starting, in which case it would keep
    // running with no one to stop it.
    if (state_.step != AiAlignmentStep::levelSetup) {
        auto stopping = stopLevelMeter();
        co_await std::move(stopping);
    }
}

// Drops what was learned in the previous measurement so that the next starts without it. The found
// master levels must be emptied here because openRoundAfterLevelSetup fills them only when they
// are empty.
void AiAlignmentController::forgetMeasurementFacts() {
    processor_->setLevelSetupDone(false);
    firstMasterFoundDb_.reset();
    masterFoundDb_.reset();
    loopbackMuted_ = false;
    skipNextReading_ = false;
    owesLevelRedo_ = false;
    weakViaRaisePending_ = false;
    weakViaRaiseKey_.reset();
    weakViaRaiseCeilingDb_.reset();
    // Cancelled together with the redo flags, so a watchdog from the earlier redo does not act on
    // the new measurement.
    redoWatchdog_.cancel();
    sessionWorstRulerDb_.reset();
    workingVolumeStartDb_.reset();
    // Goes back to two seconds instead of being emptied.
    summedCaptureDuration_ = Millis(2000);
}

}  // namespace quorvalen
