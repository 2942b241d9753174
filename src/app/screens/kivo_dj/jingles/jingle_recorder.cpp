/*
 * Records one microphone take to a WAV file in a private temporary folder, then lets the caller
 * cut, preview and save it through the jingle library. Start, stop, preview and save each hold a
 * completion slot while they run; the checks for a new take or a use of the cut read these slots,
 * and discard and close wait on them before files go. A generation counter marks the current take,
 * so work that resumes after an await can tell that it is outdated. The audio session entered for
 * capture is given back when a start fails or a stop ends. Deck sound takes precedence: it aborts
 * a start or ends a running take, which is then saved if long enough.
 */
#include "screens/kivo_dj/jingles/jingle_recorder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

namespace {

bool playing(const DeckSnapshot& deck) { return deck.state == DeckState::playing; }

}  // namespace

// The references are bound through inputs_, not the parameter, which has already been moved from.
// Library, session, setRecording, scheduler and recorders are dereferenced here, so they must not
// be null.
JingleRecorder::JingleRecorder(Inputs inputs)
    : inputs_(std::move(inputs)), library_(*inputs_.library), session_(*inputs_.session),
      setRecording_(*inputs_.setRecording), scheduler_(*inputs_.scheduler),
      recorder_(inputs_.recorders->createRecorder()) {
    if (!inputs_.temporaryDirectory)
        inputs_.temporaryDirectory = [] { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); };
}

JingleRecorder::~JingleRecorder() = default;

// Construction takes two steps because begin needs shared_from_this, which works only once a
// shared_ptr owns the object.
std::shared_ptr<JingleRecorder> JingleRecorder::create(Inputs inputs) {
    std::shared_ptr<JingleRecorder> recorder(new JingleRecorder(std::move(inputs)));
    recorder->begin();
    return recorder;
}

// Seeds the deck flags from the current state first, so that a deck already playing is not taken
// by follow for one that has just started. The callbacks hold weak pointers, so these
// subscriptions do not keep the recorder alive.
void JingleRecorder::begin() {
    if (!engineDisposed()) {
        const KivoSnapshot now = library_.engine().readSnapshot();
        deckAPlaying_ = playing(now.deckA);
        deckBPlaying_ = playing(now.deckB);
    }
    std::weak_ptr<JingleRecorder> weak = shared_from_this();
    snapshotSubscription_ = std::make_unique<QObject>();
    inputs_.snapshots->listen(snapshotSubscription_.get(), [weak](const KivoSnapshot& snapshot) {
        if (auto self = weak.lock()) self->follow(snapshot);
    });
    outputWatch_ = inputs_.routes->watchActiveOutput([weak](const ActiveAudioOutput& output) {
        if (auto self = weak.lock()) {
            self->output_ = output;
            self->notify();
        }
    });
    setRecordingKey_ = setRecording_.addListener([weak] {
        if (auto self = weak.lock()) self->notify();
    });
}

// Silent from the moment close sets closed_, though stop and cleanup steps still call it after
// that.
void JingleRecorder::notify() {
    if (!closed_) emit changed();
}

void JingleRecorder::report(const std::exception_ptr& error) {
    notify();
    qWarning().noquote() << QStringLiteral("jingle_recorder: ") + errorTextOf(error);
}

bool JingleRecorder::engineDisposed() const { return library_.engine().isDisposed(); }

std::optional<JingleRecordBlock> JingleRecorder::sessionBlock() const {
    switch (session_.recordAvailability(RecordPurpose::jingle)) {
    case RecordAvailability::refusedTransitionArmed:
        return JingleRecordBlock::transitionArmed;
    case RecordAvailability::refusedBluetoothBusy:
        return JingleRecordBlock::bluetoothBusy;
    case RecordAvailability::available:
        break;
    }
    return std::nullopt;
}

// Checked before a new take. An existing take path also counts as busy, so the old take must be
// saved or discarded first.
std::optional<JingleRecordBlock> JingleRecorder::recordBlock() const {
    if (closed_ || engineDisposed()) return JingleRecordBlock::disposed;
    if (starting_ || stopping_ || previewing_ || saving_ || recording_ || takePath_) return JingleRecordBlock::busy;
    if (setRecording_.value()) return JingleRecordBlock::setRecording;
    if (microphoneDenied_) return JingleRecordBlock::microphoneDenied;
    return sessionBlock();
}

// The check repeated while a start is under way. It leaves out starting_ and the take path, which
// the start itself sets, and adds the reasons that can arise meanwhile: a deck asking for sound or
// the capture passing to another owner.
std::optional<JingleRecordBlock> JingleRecorder::startBlock() const {
    if (closed_ || engineDisposed()) return JingleRecordBlock::disposed;
    if (deckCancellation_ || !ownsCapture_()) return JingleRecordBlock::busy;
    if (setRecording_.value()) return JingleRecordBlock::setRecording;
    return sessionBlock();
}

// Needs take_, the WAV read back after the stop, not just a path. An empty cut, which setCut
// accepts, is refused here.
bool JingleRecorder::canUseCut() const {
    return !closed_ && !starting_ && !stopping_ && !previewing_ && !saving_ && !recording_ && take_ &&
           cutEnd_ > cutStart_;
}

bool JingleRecorder::hasUnsavedTake() const {
    return takePath_ || recording_ || starting_ || stopping_ || previewing_ || saving_;
}

// Builds the test handed to long library calls. It turns false once the recorder is gone or
// closed, or the generation has moved on through a new start, a discard, a deleted take or a deck
// that begins to play.
std::function<bool()> JingleRecorder::stillCurrent(int generation) const {
    std::weak_ptr<const JingleRecorder> weak = shared_from_this();
    return [weak, generation] {
        auto self = weak.lock();
        return self && !self->closed_ && self->generation_ == generation;
    };
}

// Waits for the end of an operation, not for its success: a failure is swallowed here because the
// operation's own caller receives it. The slot comes by value, so the wait survives the owner
// resetting the member.
QCoro::Task<void> JingleRecorder::awaitSlot(std::optional<SharedCompletion<void>> slot) {
    if (!slot) co_return;
    try {
        co_await slot->future();
    } catch (...) {
    }
}

// Runs body with the slot filled. The slot is emptied before the completion fires, so resumed
// waiters already see the operation as over. Waiters get a plain completion even on failure; only
// the direct caller gets the exception. Taking body by value keeps the lambda, and with it the
// captures its coroutine uses, alive until it ends.
QCoro::Task<void> JingleRecorder::inFlight(std::optional<SharedCompletion<void>>& slot, Step body) {
    SharedCompletion<void> done;
    slot = done;
    notify();
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    slot.reset();
    done.complete();
    notify();
    if (failure) std::rethrow_exception(failure);
}

// A denial found by a start makes recordBlock refuse later starts before they ask for permission
// again, so this is the call that lifts it once permission has been granted.
QCoro::Task<void> JingleRecorder::refreshPermission() {
    auto self = shared_from_this();
    const bool granted = recorder_->hasPermission();
    if (closed_) co_return;
    microphoneDenied_ = !granted;
    notify();
}

QCoro::Task<std::optional<JingleRecordBlock>> JingleRecorder::start() {
    auto self = shared_from_this();
    if (const auto block = recordBlock()) co_return block;
    // Outdates work of the previous take and clears the deck marks it left; a leftover
    // deckCancellation_ would make startBlock answer busy at once.
    ++generation_;
    deckCancellation_.reset();
    deckInterrupted_ = false;
    ownsCapture_ = session_.captureOwnership();
    std::weak_ptr<JingleRecorder> weak = self;
    // Registered before the session is entered, so that a deck sound during the start is noticed.
    // leaveSession removes it again, after a failed start as well as after a stop.
    unregisterDeckListener_ = library_.listenBeforeDeckSound(
        [weak](DeckId, std::shared_ptr<SoundGateCancellation> cancellation) -> QCoro::Task<void> {
            if (auto recorder = weak.lock()) co_await recorder->beforeDeckSound(std::move(cancellation));
        });
    std::optional<JingleRecordBlock> result;
    Step body = [this, &result]() -> QCoro::Task<void> { result = co_await startBody(); };
    co_await inFlight(starting_, std::move(body));
    co_return result;
}

// Wraps startSteps with the cleanup. Whatever step returned a block or threw, the microphone is
// stopped, the session left and the take folder deleted, and the first failure is the one kept.
QCoro::Task<std::optional<JingleRecordBlock>> JingleRecorder::startBody() {
    bool succeeded = false;
    std::optional<JingleRecordBlock> result;
    std::exception_ptr failure;
    try {
        result = co_await startSteps(succeeded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!succeeded && recording_) {
        recorder_->stopWavTake();
        recording_ = false;
    }
    if (closed_ || !recording_) {
        try {
            co_await leaveSession();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        library_.microphoneRecordingStopped();
        if (!recording_) deleteTake();
    }
    if (failure) {
        // With the engine gone and the recorder closed, an error is an expected result of shutting
        // down, so it is reported as a block.
        if (closed_ && engineDisposed()) co_return JingleRecordBlock::disposed;
        std::rethrow_exception(failure);
    }
    co_return result;
}

// Asks startBlock again after the session wait and between the later steps, since a close or a
// deck sound may have come in. An early return needs no cleanup of its own; startBody sees that
// succeeded is still false.
QCoro::Task<std::optional<JingleRecordBlock>> JingleRecorder::startSteps(bool& succeeded) {
    const bool granted = recorder_->hasPermission();
    if (const auto block = startBlock()) co_return block;
    microphoneDenied_ = !granted;
    if (!granted) co_return JingleRecordBlock::microphoneDenied;
    if (setRecording_.value()) co_return JingleRecordBlock::setRecording;
    if (const auto block = sessionBlock()) co_return block;

    // Set before the wait, so that an exception in the middle of entering still makes leaveSession
    // restore the session.
    inSession_ = true;
    std::weak_ptr<JingleRecorder> weak = shared_from_this();
    KivoAudioSession::StillCurrent wanted = [weak] {
        auto self = weak.lock();
        return self && !self->startBlock();
    };
    const RecordSessionOutcome entered = co_await session_.enterRecordSession(std::move(wanted), RecordPurpose::jingle);
    // A refused or failed entry leaves nothing to restore. A cancelled one keeps the flag, so that
    // leaveSession still runs ensureKivoSession.
    if (entered != RecordSessionOutcome::entered && entered != RecordSessionOutcome::cancelled) inSession_ = false;
    if (const auto block = startBlock()) co_return block;
    switch (entered) {
    case RecordSessionOutcome::entered:
        break;
    case RecordSessionOutcome::refusedTransitionArmed:
        co_return JingleRecordBlock::transitionArmed;
    case RecordSessionOutcome::refusedBluetoothBusy:
        co_return JingleRecordBlock::bluetoothBusy;
    case RecordSessionOutcome::cancelled:
        co_return JingleRecordBlock::busy;
    case RecordSessionOutcome::failed:
        co_return JingleRecordBlock::sessionFailed;
    }
    library_.microphoneRecordingStarted();

    const QString temporary = inputs_.temporaryDirectory();
    if (const auto block = startBlock()) co_return block;
    QTemporaryDir folder(QDir(temporary).filePath(QStringLiteral("kivo-jingle-XXXXXX")));
    // The folder object is local and would delete the directory when this coroutine returns.
    // deleteTake removes it instead, through takeFolder_.
    folder.setAutoRemove(false);
    if (!folder.isValid())
        throw JingleFileError(QStringLiteral("Cannot create the take folder: ") + folder.errorString(), temporary);
    takeFolder_ = folder.path();
    if (const auto block = startBlock()) co_return block;
    takePath_ = *takeFolder_ + QStringLiteral("/take.wav");

    const platform::RecorderStartResult started =
        recorder_->startWavTake(KivoAudioSession::kivoRecorderConfig(QStringLiteral("wav")).record, *takePath_);
    if (!started.started) throw std::runtime_error(("The microphone did not start: " + started.error).toStdString());
    // Set before the last check, because startBody stops the microphone only when this flag is up.
    recording_ = true;
    if (const auto block = startBlock()) co_return block;

    startedAt_ = scheduler_.now();
    elapsed_ = Microseconds(0);
    notice_.reset();
    saved_.reset();
    // Separate from the tick timer: stopBody cancels that one before it ends the capture and this
    // one only after the take has been handled.
    levelTimer_ = scheduler_.repeating(kTick, [weak] {
        if (auto self = weak.lock()) {
            self->level_ = self->recorder_->levelDbfs();
            self->notify();
        }
    });
    tickTimer_ = scheduler_.repeating(kTick, [weak] {
        if (auto self = weak.lock(); self && self->startedAt_) {
            self->elapsed_ = std::chrono::duration_cast<Microseconds>(self->scheduler_.now() - *self->startedAt_);
            self->notify();
        }
    });
    // Ends the take at the maximum length. A timer callback cannot await, so the stop runs
    // detached.
    capTimer_ = scheduler_.singleShot(kCap, [weak] {
        if (auto self = weak.lock()) detach(self->requestStop({}), "jingle_recorder");
    });
    succeeded = true;
    co_return std::nullopt;
}

QCoro::Task<void> JingleRecorder::stop() { co_await requestStop({}); }

// Lets one stop run at a time. A later caller waits for the running one and shares its failure,
// but its own afterCapture is not run. The completion is copied before the wait because the member
// is reset before it fires.
QCoro::Task<void> JingleRecorder::requestStop(Step afterCapture) {
    auto self = shared_from_this();
    if (stopping_) {
        SharedCompletion<void> running = *stopping_;
        co_await running.future();
        co_return;
    }
    SharedCompletion<void> done;
    stopping_ = done;
    notify();
    std::exception_ptr failure;
    try {
        co_await stopBody(std::move(afterCapture));
    } catch (...) {
        failure = std::current_exception();
    }
    stopping_.reset();
    if (failure)
        done.fail(failure);
    else
        done.complete();
    notify();
    if (failure) std::rethrow_exception(failure);
}

// Waits for a start in progress first, so that recording_ is settled. The session is left even if
// reading the take or afterCapture fails, and the first failure is rethrown at the end. Without a
// running recording it only cancels the timers, runs afterCapture if given and leaves the session.
QCoro::Task<void> JingleRecorder::stopBody(Step afterCapture) {
    std::exception_ptr failure;
    try {
        co_await awaitSlot(starting_);
        tickTimer_.cancel();
        capTimer_.cancel();
        if (recording_) {
            const std::optional<QString> path = recorder_->stopWavTake();
            recording_ = false;
            if (path) takePath_ = *path;
            if (startedAt_) elapsed_ = std::chrono::duration_cast<Microseconds>(scheduler_.now() - *startedAt_);
            if (!closed_ && takePath_) {
                const JingleWav read = co_await JingleWav::read(*takePath_);
                if (!closed_) {
                    take_ = read;
                    peaks_ = read.peaks();
                    cutStart_ = 0;
                    cutEnd_ = read.durationSeconds();
                    // Replaces the clock reading with the real length of the audio. The cast
                    // prevents integer division: 66150 samples at 44100 per second give 1.5 s, so
                    // 1500000 microseconds, where whole numbers would give 1 s.
                    elapsed_ = Microseconds(std::llround(double(read.sampleCount()) / read.sampleRate() * 1e6));
                }
            }
        }
        if (!closed_ && afterCapture) co_await afterCapture();
    } catch (...) {
        failure = std::current_exception();
    }
    levelTimer_.cancel();
    library_.microphoneRecordingStopped();
    try {
        co_await leaveSession();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// For a running take, the task ends only when the take is stopped, handled and the session left.
// During a start or a session change it just leaves its marks and returns: startBlock then ends
// the start, and the test in leaveSession turns false.
QCoro::Task<void> JingleRecorder::beforeDeckSound(std::shared_ptr<SoundGateCancellation> cancellation) {
    auto self = shared_from_this();
    if (closed_) co_return;
    if (!deckCancellation_) deckCancellation_ = cancellation;
    if (starting_ || leaving_) {
        deckInterrupted_ = true;
        co_return;
    }
    if (!inSession_) co_return;
    std::weak_ptr<JingleRecorder> weak = self;
    Step autoSave = [weak]() -> QCoro::Task<void> {
        if (auto recorder = weak.lock()) co_await recorder->saveInterruptedTake();
    };
    co_await requestStop(std::move(autoSave));
}

// Runs as the afterCapture step, so elapsed_ already holds the length measured from the samples. A
// take exactly at the minimum is saved, whole and uncut. If saving fails the take is kept, and
// only the notice tells of it.
QCoro::Task<void> JingleRecorder::saveInterruptedTake() {
    auto self = shared_from_this();
    if (closed_ || !takePath_) co_return;
    try {
        if (elapsed_ < kAutoSaveMinimum) {
            notice_ = JingleRecorderNotice::tooShort;
            deleteTake();
        } else {
            std::weak_ptr<JingleRecorder> weak = self;
            // Tests only for closing, not the generation: follow raises the generation when a deck
            // starts to play, which would cancel the very save that the deck caused.
            JingleLibrary::IsCurrent open = [weak] {
                auto recorder = weak.lock();
                return recorder && !recorder->closed_;
            };
            saved_ = co_await library_.saveRecording(name_, *takePath_, std::move(open));
            notice_ = JingleRecorderNotice::savedByDeck;
            deleteTake();
        }
    } catch (...) {
        notice_ = JingleRecorderNotice::saveFailed;
    }
    notify();
}

// inSession_ is cleared first, so a repeated call does not restore the session twice. The deck
// listener stays until the wait is over, since a deck sound in that time must still be able to set
// deckInterrupted_.
QCoro::Task<void> JingleRecorder::leaveSession() {
    auto self = shared_from_this();
    if (inSession_) {
        inSession_ = false;
        leaving_ = true;
        std::exception_ptr failure;
        std::weak_ptr<JingleRecorder> weak = self;
        KivoAudioSession::StillCurrent current = [weak] {
            auto recorder = weak.lock();
            return recorder && recorder->ownsCapture_() && !recorder->deckInterrupted_ &&
                   !(recorder->deckCancellation_ && recorder->deckCancellation_->isCancelled());
        };
        try {
            co_await session_.ensureKivoSession(std::move(current));
        } catch (...) {
            failure = std::current_exception();
        }
        leaving_ = false;
        dropDeckListener();
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    dropDeckListener();
}

void JingleRecorder::dropDeckListener() {
    // Empties the member before the call, so calling this again does nothing.
    if (auto unregister = std::exchange(unregisterDeckListener_, {})) unregister();
}

// Takes seconds from the start of the take. On a 4 s take, 1 to 4.5 throws, while 2 to 2 is stored
// but leaves canUseCut false. A valid cut is ignored without an error while an operation runs.
void JingleRecorder::setCut(double start, double end) {
    const double length = take_ ? take_->durationSeconds() : 0;
    if (!take_ || !std::isfinite(start) || !std::isfinite(end) || start < 0 || start > end || end > length)
        throw std::out_of_range("Cut outside the take");
    if (starting_ || stopping_ || previewing_ || saving_) return;
    cutStart_ = start;
    cutEnd_ = end;
    notify();
}

QCoro::Task<JingleTriggerOutcome> JingleRecorder::playCut() {
    auto self = shared_from_this();
    if (!canUseCut()) co_return JingleTriggerOutcome::loadRefused;
    JingleTriggerOutcome outcome = JingleTriggerOutcome::loadRefused;
    Step body = [this, &outcome, generation = generation_]() -> QCoro::Task<void> {
        outcome = co_await previewBody(generation);
    };
    co_await inFlight(previewing_, std::move(body));
    co_return outcome;
}

// Path and cut are copied before the first wait, so a change to the members during the load does
// not reach this preview. If the take is outdated by then, the loaded preview is released again.
QCoro::Task<JingleTriggerOutcome> JingleRecorder::previewBody(int generation) {
    const QString path = *takePath_;
    const double start = cutStart_;
    const double end = cutEnd_;
    const JingleLoadOutcome loaded = co_await library_.loadProvisional(kPreviewTag, path, JingleOrigin::recorded);
    if (closed_ || generation != generation_) {
        releasePreview();
        co_return JingleTriggerOutcome::loadRefused;
    }
    if (loaded.status != JingleLoadStatus::loaded) co_return JingleTriggerOutcome::loadRefused;
    const auto rate = double(JingleLibrary::kEngineRate);
    JingleLibrary::IsCurrent current = stillCurrent(generation);
    // Seconds become sample positions at the engine's rate; at 48000, for example, 1.5 s would be
    // 72000.
    co_return co_await library_.triggerJingle(kPreviewTag, std::llround(start * rate), std::llround(end * rate),
                                              std::move(current));
}

void JingleRecorder::releasePreview() {
    if (engineDisposed()) return;
    detach(library_.unloadProvisional(kPreviewTag), "jingle_recorder");
}

QCoro::Task<std::optional<JingleRecord>> JingleRecorder::save() {
    auto self = shared_from_this();
    if (!canUseCut()) co_return std::nullopt;
    std::optional<JingleRecord> record;
    // Name and generation are captured now, so a later change of the name does not affect this
    // save.
    Step body = [this, &record, generation = generation_, name = name_]() -> QCoro::Task<void> {
        record = co_await saveCut(generation, name);
    };
    co_await inFlight(saving_, std::move(body));
    co_return record;
}

QCoro::Task<std::optional<JingleRecord>> JingleRecorder::saveCut(int generation, QString name) {
    // Thrown before any file is written, so the take stays and can be saved under another name.
    if (library_.isNameTaken(name)) throw KivoArgumentError(QStringLiteral("name"), name, QStringLiteral("taken"));
    const QString cutPath = *takeFolder_ + QStringLiteral("/cut.wav");
    std::optional<JingleRecord> record;
    std::exception_ptr failure;
    try {
        const QByteArray bytes = take_->cutBytes(cutStart_, cutEnd_);
        QFile cut(cutPath);
        if (!cut.open(QIODevice::WriteOnly | QIODevice::Truncate) || cut.write(bytes) != bytes.size() || !cut.flush())
            throw JingleFileError(QStringLiteral("Cannot write the cut: ") + cut.errorString(), cutPath);
        // Closed before the library is given the path, so that the file is complete on disk.
        cut.close();
        if (!closed_ && generation == generation_) {
            JingleLibrary::IsCurrent current = stillCurrent(generation);
            record = co_await library_.saveRecording(name, cutPath, std::move(current));
            saved_ = record;
            deleteTake();
        }
    } catch (const JingleSaveCancelled&) {
        record.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    // After a success deleteTake has already removed the whole folder. Otherwise the take remains
    // for another try and only the cut file goes.
    if (QFile::exists(cutPath)) QFile::remove(cutPath);
    if (failure) std::rethrow_exception(failure);
    co_return record;
}

// Raising the generation makes a preview or save still waiting see that its take is gone. Without
// a take it does no harm to call this, as the cleanup paths do.
void JingleRecorder::deleteTake() {
    ++generation_;
    releasePreview();
    take_.reset();
    peaks_.clear();
    cutStart_ = 0;
    cutEnd_ = 0;
    takePath_.reset();
    if (const auto folder = std::exchange(takeFolder_, std::nullopt); folder && QDir(*folder).exists())
        QDir(*folder).removeRecursively();
}

QCoro::Task<void> JingleRecorder::discard() {
    auto self = shared_from_this();
    // Raised first, so that a preview or save in flight gives up early. The waits below then make
    // sure that neither still uses the files when they are deleted.
    ++generation_;
    co_await requestStop({});
    co_await awaitSlot(previewing_);
    co_await awaitSlot(saving_);
    deleteTake();
    elapsed_ = Microseconds(0);
    level_.reset();
    notify();
}

void JingleRecorder::follow(const KivoSnapshot& snapshot) {
    const bool a = playing(snapshot.deckA);
    const bool b = playing(snapshot.deckB);
    // Reacts only to a deck that goes from not playing to playing. The take itself stays; only its
    // preview and any work tied to the old generation are dropped.
    if (((a && !deckAPlaying_) || (b && !deckBPlaying_)) && take_) {
        ++generation_;
        try {
            releasePreview();
        } catch (...) {
            report(std::current_exception());
        }
    }
    deckAPlaying_ = a;
    deckBPlaying_ = b;
    notify();
}

// The first call does the work, and every call, the first included, then waits on the same
// completion and gets the same failure. closed_ goes up before the waits, so running operations
// end early. The take and the recorder go only after those operations have finished, even if the
// stop failed.
QCoro::Task<void> JingleRecorder::close() {
    auto self = shared_from_this();
    if (!closing_) {
        closing_.emplace();
        SharedCompletion<void> completion = *closing_;
        closed_ = true;
        ++generation_;
        setRecording_.removeListener(setRecordingKey_);
        dropDeckListener();
        tickTimer_.cancel();
        capTimer_.cancel();
        snapshotSubscription_.reset();
        outputWatch_.reset();
        std::exception_ptr failure;
        try {
            co_await awaitSlot(starting_);
            co_await requestStop({});
            co_await awaitSlot(previewing_);
            co_await awaitSlot(saving_);
        } catch (...) {
            failure = std::current_exception();
        }
        deleteTake();
        recording_ = false;
        recorder_->dispose();
        if (failure)
            completion.fail(failure);
        else
            completion.complete();
    }
    const SharedCompletion<void> completion = *closing_;
    co_await completion.future();
}

// Closes without waiting, for callers that cannot await. Receivers are disconnected at once, while
// the close may still be running.
void JingleRecorder::dispose() {
    if (!closing_) {
        auto self = shared_from_this();
        detach(
            [](std::shared_ptr<JingleRecorder> recorder) -> QCoro::Task<void> {
                try {
                    co_await recorder->close();
                } catch (...) {
                    recorder->report(std::current_exception());
                }
            }(self),
            "jingle_recorder");
    }
    disconnect(this, &JingleRecorder::changed, nullptr, nullptr);
}

}  // namespace quorvalen
