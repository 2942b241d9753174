/*
 * Sets the listening volume a second time, either as a plain redo of the level setup or as a raise
 * for a via whose signal was too weak. Both run through redoLevelSetup, which places a starting
 * volume and starts the meter; each reading then drives one redoStep until the level is kept or
 * given up. Every ending passes through endRedo, which silences the redo before the volume is
 * settled and the flow moves on. levelRedoTurn_ ties a redo to the processor's session work, so a
 * redo from before a halt stops acting.
 */
#include <cmath>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"

namespace quorvalen {

namespace {

// Longest silence of the meter before the redo is given up; each reading starts the time again.
constexpr Millis kRedoWatchdog{5000};

// The stated purpose wins, then the expected one, and an empty string stands for neither.
QString purposeOrExpected(const PendingInterrupt& interrupt) {
    return interrupt.purpose.value_or(interrupt.expects.value_or(QString()));
}

}  // namespace

// An alignment volume is required because a failed redo has to return to it.
bool AiAlignmentController::canRedoLevel() const {
    const AlignmentProcessorSide::Automation& automation = processor_->automation();
    return processor_->alignmentMasterDb() && automation && automation->isReady() && !awaitsProcessor(tie_);
}

std::optional<double> AiAlignmentController::weakViaRaiseCeilingFromHere() const {
    const std::optional<double>& alignment = processor_->alignmentMasterDb();
    if (!alignment || !processor_->automation()) return std::nullopt;
    return weakViaRaiseCeilingDb(*alignment);
}

// A set key means a raise was already begun, so no second one is offered while it stands. The
// ceiling is tested for presence, not value: a ceiling of 0.0 dB still counts as room.
bool AiAlignmentController::hasWeakViaRaiseLeft() const {
    return !weakViaRaiseKey_ && !state_.isDemo && canRedoLevel() && weakViaRaiseCeilingFromHere();
}

bool AiAlignmentController::canRaiseForWeakVia(const AlignmentSessionView& view,
                                               const PendingInterrupt& interrupt) const {
    return view.adjustOutputGains == false && interrupt.isRefusedForWeakSignal() &&
           purposeOrExpected(interrupt) == QLatin1String("set_a") && hasWeakViaRaiseLeft();
}

// The key, ceiling and pending mark are all set before beginMeasurement, so the step it enters
// finds them ready. The ceiling is fixed here from the current alignment volume, and redoStep may
// replace it later.
void AiAlignmentController::beginWeakViaRaise(QString key) {
    weakViaRaiseKey_ = std::move(key);
    weakViaRaiseCeilingDb_ = weakViaRaiseCeilingFromHere();
    weakViaRaisePending_ = true;
    beginMeasurement(QStringLiteral("set_a"));
}

// Offered during a live, non-sweep capture that cannot be taken yet: warm-up has passed and the
// signal level still fails. Before warm-up a low level says little, so nothing is offered.
bool AiAlignmentController::offersWeakViaRaise() const {
    if (!processor_->sessionKeepsGains() || state_.step != AiAlignmentStep::measuring ||
        state_.engineKind == AlignmentEngineKind::sweep || state_.measurementPurpose != QLatin1String("set_a") ||
        !state_.isLive || state_.canCapture())
        return false;
    const CaptureReadiness readiness = state_.captureReadiness();
    return readiness.passed(CaptureCriterion::warmup) && !readiness.passed(CaptureCriterion::signalLevel) &&
           hasWeakViaRaiseLeft();
}

QCoro::Task<void> AiAlignmentController::raiseVolumeForWeakVia() {
    std::weak_ptr<bool> alive = alive_;
    if (!offersWeakViaRaise()) co_return;
    // Set before the first wait, so a second call finds no raise left and returns.
    weakViaRaiseKey_ = QStringLiteral("capture");
    std::shared_ptr<const CaptureOperation> operation = beginCaptureOperation();
    auto stopping = stopLiveIfNeeded(operation);
    co_await std::move(stopping);
    if (alive.expired() || disposed_ || state_.step != AiAlignmentStep::measuring) co_return;
    // The processor may have gone while the engine was stopping. Clearing the key leaves the raise
    // available for another try.
    if (!canRedoLevel()) {
        weakViaRaiseKey_.reset();
        co_return;
    }
    beginWeakViaRaise(QStringLiteral("capture"));
}

bool AiAlignmentController::isRaisingForWeakVia() const {
    return state_.step == AiAlignmentStep::levelSetup && state_.isRedoingLevel && state_.isRaisingForWeakVia;
}

// Compares the raise key with the session and refusal ids joined by a slash: session s1 with
// interrupt i7 gives s1/i7. True when the pending weak-signal refusal is not the one a raise was
// begun for; a raise begun from the capture screen has the key capture and so does not match.
bool AiAlignmentController::isWeakViaAtCeiling() const {
    if (!state_.session || !state_.session->pendingInterrupt) return false;
    const PendingInterrupt& interrupt = *state_.session->pendingInterrupt;
    return state_.session->adjustOutputGains == false && interrupt.isRefusedForWeakSignal() &&
           weakViaRaiseKey_ != state_.session->sessionId + "/" + interrupt.id;
}

// Guards readings, the watchdog and code after waits. It turns false as soon as the session work
// is invalidated, the step changes or endRedo sets the done mark.
bool AiAlignmentController::redoIsCurrent() const {
    return !disposed_ && levelRedoTurn_ == processor_->sessionWorkTurn() &&
           state_.step == AiAlignmentStep::levelSetup && state_.isRedoingLevel && !levelRedoDone_;
}

// The previous timer is cancelled first, so one deadline runs at a time. The callback checks alive
// before touching the controller, which may be gone when the timer fires.
void AiAlignmentController::armRedoWatchdog() {
    redoWatchdog_.cancel();
    redoWatchdog_ = scheduler_.singleShot(kRedoWatchdog, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && redoIsCurrent()) detach(giveRedoUp(), "alignment_level_redo");
    });
}

void AiAlignmentController::stopListeningToRedo() {
    QObject::disconnect(levelReadings_);
    redoWatchdog_.cancel();
}

// Puts the whole system on air, places the starting volume, then starts the meter and listens. A
// failure on the way leads to giveRedoUp, while a redo that is no longer current just ends.
QCoro::Task<void> AiAlignmentController::redoLevelSetup() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    AlignmentLevelMeter* meter = activeLevelMeter();
    const AlignmentProcessorSide::Automation automation = side->automation();
    const int turn = side->sessionWorkTurn();
    std::shared_ptr<const CaptureOperation> work = side->sessionWork();
    // Recorded before the first wait because redoIsCurrent, setMasterConfirmed and endRedo all
    // measure against it.
    levelRedoTurn_ = turn;
    stopListeningToRedo();
    // Cleared for the new run; left over from the last redo, it would make redoIsCurrent false and
    // every reading would be ignored.
    levelRedoDone_ = false;
    side->setLevelMasterDb(std::nullopt);
    skipNextReading_ = false;
    const bool raising = state_.isRaisingForWeakVia;

    if (!automation) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    auto airing = side->putWholeSystemOnAir(automation, AlignmentAutomation::Signal(work, &work->signal()));
    const bool onAir = co_await std::move(airing);
    if (alive.expired()) co_return;
    if (!onAir) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    std::optional<double> placed;
    if (redoIsCurrent()) {
        // A raise starts from the alignment volume in use, a plain redo from the first volume
        // found. With no such value placed stays empty and the redo is given up.
        const std::optional<double> from = raising ? side->alignmentMasterDb() : firstMasterFoundDb_;
        if (from) {
            auto writing = side->setMasterConfirmed(automation, turn, *from);
            placed = co_await std::move(writing);
            if (alive.expired()) co_return;
        }
    }
    // Tested before the result, so an outdated redo does not give up on behalf of a newer one.
    if (!redoIsCurrent()) co_return;
    if (!placed) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    side->setLevelMasterDb(placed);
    emitChanges({.levelAutoStatus = AutoLevelStatus::adjusting, .levelMasterDb = *placed});
    // Armed before the meter starts, so a start that hangs also ends the redo. It is armed again
    // after connecting, which gives the first reading the full time.
    armRedoWatchdog();
    auto starting = startMeter(meter);
    const MeterStart start = co_await std::move(starting);
    if (alive.expired() || start.cancelled) co_return;
    if (start.failure) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    // The meter came up for a redo that is over, so it is stopped again here.
    if (!redoIsCurrent()) {
        auto stopping = stopLevelMeter();
        co_await std::move(stopping);
        co_return;
    }
    QObject::disconnect(levelReadings_);
    levelReadings_ = QObject::connect(meter, &AlignmentLevelMeter::readings, meter,
                                      [this](const LevelSetupReading& reading) { onRedoReading(reading); });
    armRedoWatchdog();
}

// Readings are shown even when they are not judged, and each one proves the meter is alive and
// restarts the watchdog.
void AiAlignmentController::onRedoReading(const LevelSetupReading& reading) {
    if (!redoIsCurrent()) return;
    armRedoWatchdog();
    // Reads and clears the mark together, so exactly one reading is passed over after a volume
    // change.
    const bool skip = std::exchange(skipNextReading_, false);
    AlignmentLevelMeter* meter = activeLevelMeter();
    AiAlignmentFlowState::Changes changes{.levelReading = reading, .mic = meter->mic()};
    if (const std::optional<double> floor = meter->noiseFloorDbfs()) changes.levelNoiseFloorDbfs = *floor;
    emitChanges(changes);
    // One step at a time: a reading that arrives while a step still waits for the processor is
    // shown but starts no second step.
    if (!skip && !levelRedoStepping_) detach(redoStep(reading), "alignment_level_redo");
}

QCoro::Task<void> AiAlignmentController::redoStep(LevelSetupReading reading) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    levelRedoStepping_ = true;
    // Clears the stepping mark on every way out, including exceptions; without it one early return
    // would block all later steps. The alive test matters because the frame can outlive the
    // controller.
    struct Stepped {
        AiAlignmentController* owner;
        std::weak_ptr<bool> alive;
        ~Stepped() {
            if (!alive.expired()) owner->levelRedoStepping_ = false;
        }
    } stepped{this, alive};

    if (!state_.isRaisingForWeakVia) {
        // Remembered to notice a tick that changes nothing. Still adjusting at -30 after starting
        // from -30 means no progress, and the redo is given up; a move from -30 to -27 waits for
        // the next reading.
        const std::optional<double> before = side->levelMasterDb();
        auto ticking = autoLevelTick(reading);
        co_await std::move(ticking);
        if (alive.expired() || !redoIsCurrent()) co_return;
        const AutoLevelStatus status = state_.levelAutoStatus;
        if (status == AutoLevelStatus::ready) {
            auto keeping = keepRedoneLevel();
            co_await std::move(keeping);
        } else if (status != AutoLevelStatus::adjusting || side->levelMasterDb() == before) {
            auto givingUp = giveRedoUp();
            co_await std::move(givingUp);
        }
        co_return;
    }

    // From here on a raise is judged. It needs the present volume, the ceiling and the alignment
    // volume, and without any of them it cannot be bounded.
    const std::optional<double> master = side->levelMasterDb();
    const std::optional<double> alignment = side->alignmentMasterDb();
    if (!master || !weakViaRaiseCeilingDb_ || !alignment) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    const WeakViaRaiseStep step =
        weakViaRaiseStep(levelWindow(), reading.levelDbfs, reading.clipped, *master, *weakViaRaiseCeilingDb_, *alignment);
    if (step.kind == WeakViaRaiseStep::Kind::keep) {
        auto keeping = keepWeakViaRaise();
        co_await std::move(keeping);
        co_return;
    }
    if (step.kind == WeakViaRaiseStep::Kind::stopOverTop) {
        auto stopping = stopRaiseOverTheTop();
        co_await std::move(stopping);
        co_return;
    }
    // A step can set a new ceiling, which then holds for the following readings too.
    if (step.newCeilingDb) weakViaRaiseCeilingDb_ = step.newCeilingDb;
    // The turn goes along with the write, and the value kept afterwards is the one the processor
    // confirmed, not the one asked for.
    auto writing = side->setMasterConfirmed(side->automation(), levelRedoTurn_, step.targetMasterDb);
    const std::optional<double> placed = co_await std::move(writing);
    if (alive.expired() || !redoIsCurrent()) co_return;
    if (!placed) {
        auto givingUp = giveRedoUp();
        co_await std::move(givingUp);
        co_return;
    }
    side->setLevelMasterDb(placed);
    // The next reading may still contain sound from before the change, so it is not judged.
    skipNextReading_ = true;
    emitChanges({.levelMasterDb = *placed});
}

// Returns whether the caller may still act: the controller lives and the session work is the same
// as when the redo began.
QCoro::Task<bool> AiAlignmentController::endRedo() {
    std::weak_ptr<bool> alive = alive_;
    const int turn = levelRedoTurn_;
    // Set before the wait, so late readings and the watchdog find the redo over while the meter
    // stops.
    levelRedoDone_ = true;
    stopListeningToRedo();
    auto stopping = stopLevelMeter();
    co_await std::move(stopping);
    co_return !alive.expired() && !disposed_ && turn == processor_->sessionWorkTurn();
}

// Gives the volume read back from the processor after the redo has ended. When it cannot be
// confirmed, the return to the earlier volume has already been handled here, so callers simply
// leave on an empty result.
QCoro::Task<std::optional<double>> AiAlignmentController::endRedoAtConfirmedMaster() {
    std::weak_ptr<bool> alive = alive_;
    // Copied because a newer redo can overwrite the member during the waits.
    const int turn = levelRedoTurn_;
    auto ending = endRedo();
    if (!co_await std::move(ending)) co_return std::nullopt;
    auto reading = readConfirmedMaster(turn);
    const std::optional<double> confirmed = co_await std::move(reading);
    if (alive.expired() || disposed_ || turn != processor_->sessionWorkTurn()) co_return std::nullopt;
    if (!confirmed) {
        auto leaving = leaveAtVolumeOfBefore();
        co_await std::move(leaving);
    }
    co_return confirmed;
}

// Makes the confirmed volume both the alignment volume and the found one. The away mark is cleared
// after that, since the master now stands where the alignment expects it.
QCoro::Task<void> AiAlignmentController::keepRedoneLevel() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const int turn = levelRedoTurn_;
    auto ending = endRedoAtConfirmedMaster();
    const std::optional<double> confirmed = co_await std::move(ending);
    if (!confirmed) co_return;
    side->setAlignmentMasterDb(confirmed);
    masterFoundDb_ = confirmed;
    side->clearMasterAwayFromAlignment();
    auto raising = raiseForIsolatedWays(turn);
    co_await std::move(raising);
    if (alive.expired() || disposed_ || turn != side->sessionWorkTurn()) co_return;
    // The debt is cleared before beginMeasurement, so the redo no longer counts as owed when the
    // measurement begins.
    owesLevelRedo_ = false;
    side->notes().clearProcessorProblem(currentL10n().alignLabelSetVolumeAgain());
    beginMeasurement(state_.measurementPurpose);
}

QCoro::Task<void> AiAlignmentController::keepWeakViaRaise() {
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    auto ending = endRedoAtConfirmedMaster();
    // An empty result also covers a destroyed controller, so no member is touched before this
    // test.
    const std::optional<double> confirmed = co_await std::move(ending);
    if (!confirmed) co_return;
    // The found master stays, so the captures' raise includes this one.
    side->setAlignmentMasterDb(confirmed);
    side->clearMasterAwayFromAlignment();
    weakViaRaisePending_ = false;
    beginMeasurement(QStringLiteral("set_a"));
}

// Shared exit for failures and the watchdog. When endRedo says the redo is outdated, the volume
// and the step are left to the newer work.
QCoro::Task<void> AiAlignmentController::giveRedoUp() {
    auto ending = endRedo();
    if (!co_await std::move(ending)) co_return;
    auto leaving = leaveAtVolumeOfBefore();
    co_await std::move(leaving);
}

// Goes on with the earlier volume, leaving a note for the user. The master is written back just
// when it is away from the alignment volume.
QCoro::Task<void> AiAlignmentController::leaveAtVolumeOfBefore() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const int turn = levelRedoTurn_;
    const bool raising = state_.isRaisingForWeakVia;
    if (side->masterAwayFromAlignment()) {
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        if (alive.expired()) co_return;
    }
    if (disposed_ || turn != side->sessionWorkTurn()) co_return;
    // Each mode clears its own mark, so giving up a raise does not drop a plain redo that is still
    // owed.
    if (raising)
        weakViaRaisePending_ = false;
    else
        owesLevelRedo_ = false;
    const AppLocalizations& texts = currentL10n();
    // Filed under the same label that keepRedoneLevel clears, so a later successful redo removes
    // this note.
    side->notes().setProcessorProblem(texts.alignLabelSetVolumeAgain(), texts.alignVolumeOfBefore());
    beginMeasurement(state_.measurementPurpose);
}

// Ends a raise that went over the top of the level window. The master returns to the alignment
// volume, as the raised one is not kept.
QCoro::Task<void> AiAlignmentController::stopRaiseOverTheTop() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const int turn = levelRedoTurn_;
    auto ending = endRedo();
    if (!co_await std::move(ending)) co_return;
    if (side->masterAwayFromAlignment()) {
        auto returning = side->tryReturnMasterToAlignment();
        co_await std::move(returning);
        if (alive.expired() || disposed_ || turn != side->sessionWorkTurn()) co_return;
    }
    weakViaRaisePending_ = false;
    // A raise begun from a refusal goes back to that refusal, since the session still waits for an
    // answer to it. Otherwise the capture of set_a starts again at the returned volume.
    const bool refusalPending = state_.session && state_.session->pendingInterrupt &&
                                state_.session->pendingInterrupt->kind == QLatin1String(PendingInterrupt::kRefusal);
    if (refusalPending) {
        emitChanges({.step = AiAlignmentStep::refusal, .isRedoingLevel = false, .isRaisingForWeakVia = false});
        co_return;
    }
    beginMeasurement(QStringLiteral("set_a"));
}

}  // namespace quorvalen
