/*
 * Runs the push-to-talk microphone: a press takes permission, the audio session and the recorder
 * in turn, then feeds sound blocks to the engine until release. Every press gets a number from
 * generation_, and runPress asks after its waits whether that press is still current. Changes of
 * the session line up in a queue of turns, so entering and leaving never overlap. The session
 * outlasts a release; failures and shutDown give it up. Coroutines hold a shared pointer to the
 * object while they wait.
 */
#include "screens/kivo_dj/voice/live_voice.h"

#include <QDebug>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {
constexpr const char* kTag = "live_voice";

void report(const char* context, const std::exception_ptr& error) {
    qWarning().noquote() << QStringLiteral("%1: %2: %3").arg(QLatin1String(kTag), QLatin1String(context), errorTextOf(error));
}
}  // namespace

QString liveVoiceFailureName(LiveVoiceFailure failure) {
    switch (failure) {
        case LiveVoiceFailure::none: return QStringLiteral("none");
        case LiveVoiceFailure::permissionDenied: return QStringLiteral("permissionDenied");
        case LiveVoiceFailure::transitionArmed: return QStringLiteral("transitionArmed");
        case LiveVoiceFailure::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

QString liveVoiceNotice(const QWidget* widget, LiveVoiceFailure failure) {
    switch (failure) {
        case LiveVoiceFailure::none: return {};
        case LiveVoiceFailure::permissionDenied:
            return pickFor(widget, "No microphone: check the permission in Settings",
                           "Sin micrófono: revisa el permiso en Ajustes", "Sem microfone: confira a permissão em Ajustes");
        case LiveVoiceFailure::transitionArmed:
            return pickFor(widget, "Wait for the automatic passage to end before talking",
                           "Espera a que termine el paso automático para hablar",
                           "Espere a passagem automática terminar para falar");
        case LiveVoiceFailure::unavailable:
            return pickFor(widget, "Could not open the microphone. Try again", "No pude abrir el micrófono. Inténtalo de nuevo",
                           "Não consegui abrir o microfone. Tente de novo");
    }
    return {};
}

qint64 PressTiming::sinceStart() const { return (clock_->now() - start_).count(); }

// Times count from the press, not from the previous step.
void PressTiming::mark(const QString& step) {
    marks_.append(step + QStringLiteral("_ms=") + QString::number(sinceStart()));
}

// A press that reached sound reads like
// permission_ms=5;session_ms=40;mic_ms=90;first_block_ms=110;outcome=talking. The first block's
// time is taken here, so this must be called as that block arrives.
QString PressTiming::describe(const QString& outcome) const {
    QStringList parts = marks_;
    if (outcome == QLatin1String("talking")) parts.append(QStringLiteral("first_block_ms=") + QString::number(sinceStart()));
    parts.append(QStringLiteral("outcome=") + outcome);
    return parts.join(QLatin1Char(';'));
}

std::shared_ptr<LiveVoice> LiveVoice::create(LiveMicCapture& capture, KivoEngine& engine, LiveMicSession& session,
                                             const Scheduler& clock) {
    // The object must be owned by a shared_ptr, since the coroutines below call shared_from_this,
    // which throws without such an owner.
    return std::shared_ptr<LiveVoice>(new LiveVoice(capture, engine, session, clock));
}

LiveVoice::LiveVoice(LiveMicCapture& capture, KivoEngine& engine, LiveMicSession& session, const Scheduler& clock)
    : capture_(capture), engine_(engine), session_(session), clock_(clock) {}

void LiveVoice::notify() {
    // Silent once closed_ is set, so the release during shutDown announces nothing.
    if (!closed_) emit changed();
}

void LiveVoice::mark(int press, const QString& step) {
    // A step of an older press that finishes late must not end up in the timing of a newer one.
    if (timing_ && timing_->press() == press) timing_->mark(step);
}

void LiveVoice::refuse(LiveVoiceFailure failure) {
    pressed_ = false;
    failure_ = failure;
    notify();
}

void LiveVoice::noteTiming(const QString& outcome) {
    std::optional<PressTiming> timing = std::move(timing_);
    // Moving out of an optional leaves it engaged, so it is reset by hand. With it empty, a press
    // is noted no more than once.
    timing_.reset();
    if (!timing || engine_.isDisposed()) return;
    engine_.note(QStringLiteral("live_voice_press"), timing->describe(outcome));
}

void LiveVoice::finishPress(int press) {
    // An open subscription means the press is still running: its first block or its release will
    // write the note.
    if (!timing_ || timing_->press() != press || subscription_) return;
    noteTiming(failure_ == LiveVoiceFailure::none ? QStringLiteral("released") : liveVoiceFailureName(failure_));
}

// Hands out turns in call order. queue_ holds the last turn, and each caller waits for the one
// before it: with A, B and C, B waits for A and C for B. Whoever gets a turn must settle it on
// every path, or all later callers wait forever.
QCoro::Task<LiveVoice::Turn> LiveVoice::queueTurn() {
    std::optional<Turn> previous = queue_;
    Turn mine{++nextTurn_, SharedCompletion<void>()};
    queue_ = mine;
    if (previous) {
        QFuture<void> waiting = previous->done.future();
        co_await waiting;
    }
    co_return mine;
}

void LiveVoice::settleTurn(const Turn& turn) {
    Turn copy = turn;
    copy.done.complete();
    // Cleared only when nobody has queued behind this turn; otherwise queue_ already names a later
    // one that newcomers must wait for.
    if (queue_ && queue_->id == turn.id) queue_.reset();
}

// Must run inside a turn. It calls leave directly because letGoOfSession would queue behind the
// turn held here and never get its own.
QCoro::Task<RecordSessionOutcome> LiveVoice::keepSessionNow() {
    auto self = shared_from_this();
    // The weak pointer lets the session ask whether the voice is still wanted without keeping it
    // alive.
    auto entering = session_.enter([weak = std::weak_ptr<LiveVoice>(self)] {
        auto voice = weak.lock();
        return voice && !voice->closed_;
    });
    const RecordSessionOutcome outcome = co_await std::move(entering);
    switch (outcome) {
        case RecordSessionOutcome::entered:
            sessionHeld_ = true;
            break;
        case RecordSessionOutcome::cancelled:
        case RecordSessionOutcome::failed:
        case RecordSessionOutcome::refusedBluetoothBusy: {
            auto leaving = leave();
            co_await std::move(leaving);
            break;
        }
        // Nothing is left here, and sessionHeld_ keeps the value it had before the attempt.
        case RecordSessionOutcome::refusedTransitionArmed:
            break;
    }
    co_return outcome;
}

QCoro::Task<RecordSessionOutcome> LiveVoice::keepSession() {
    auto self = shared_from_this();
    auto waiting = queueTurn();
    const Turn turn = co_await std::move(waiting);
    try {
        auto keeping = keepSessionNow();
        const RecordSessionOutcome outcome = co_await std::move(keeping);
        settleTurn(turn);
        co_return outcome;
    } catch (...) {
        settleTurn(turn);
        throw;
    }
}

QCoro::Task<void> LiveVoice::leave() {
    // Cleared before the wait, so the session counts as given up even if leaving fails.
    sessionHeld_ = false;
    auto leaving = session_.leave();
    co_await std::move(leaving);
}

QCoro::Task<void> LiveVoice::letGoOfSession(bool onlyWhenHeld) {
    auto self = shared_from_this();
    auto waiting = queueTurn();
    const Turn turn = co_await std::move(waiting);
    try {
        // Checked only once the turn has come, because an earlier turn may have entered or left
        // the session in the meantime.
        if (!onlyWhenHeld || sessionHeld_) {
            auto leaving = leave();
            co_await std::move(leaving);
        }
    } catch (...) {
        settleTurn(turn);
        throw;
    }
    settleTurn(turn);
}

// Takes the session ahead of the first press, but only if permission is already granted. A refusal
// or an error is not shown as a failure of the voice; errors only go to the log.
QCoro::Task<void> LiveVoice::prepare() {
    auto self = shared_from_this();
    if (closed_) co_return;
    try {
        auto asking = capture_.permissionGranted();
        const bool granted = co_await std::move(asking);
        if (granted && !closed_) {
            auto keeping = keepSession();
            co_await std::move(keeping);
        }
    } catch (...) {
        report("while preparing the live voice", std::current_exception());
    }
}

void LiveVoice::press() {
    if (pressed_ || closed_) return;
    pressed_ = true;
    failure_ = LiveVoiceFailure::none;
    // The new number is what lets the coroutine of an earlier press find out that it is stale.
    const int press = ++generation_;
    timing_.emplace(clock_, press);
    notify();
    detach(runPress(press), kTag);
}

QCoro::Task<void> LiveVoice::runPress(int press) {
    auto self = shared_from_this();
    try {
        auto asking = capture_.ensurePermission();
        const bool allowed = co_await std::move(asking);
        if (!allowed) {
            if (current(press)) refuse(LiveVoiceFailure::permissionDenied);
            finishPress(press);
            co_return;
        }
        mark(press, QStringLiteral("permission"));
        if (!current(press)) {
            finishPress(press);
            co_return;
        }
        auto keeping = keepSession();
        const RecordSessionOutcome outcome = co_await std::move(keeping);
        if (outcome != RecordSessionOutcome::entered) {
            // A stale press must not call refuse: that would clear pressed_ and set a failure on a
            // newer press.
            if (current(press))
                refuse(outcome == RecordSessionOutcome::refusedTransitionArmed ? LiveVoiceFailure::transitionArmed
                                                                               : LiveVoiceFailure::unavailable);
            finishPress(press);
            co_return;
        }
        mark(press, QStringLiteral("session"));
        // Released while the session was being taken: the microphone stays shut, but the session
        // is kept.
        if (!current(press)) {
            finishPress(press);
            co_return;
        }
    } catch (...) {
        report("while taking the microphone session", std::current_exception());
        if (current(press)) {
            refuse(LiveVoiceFailure::unavailable);
            // Detached because a catch block cannot contain co_await.
            detach(letGoOfSession(), kTag);
        }
        finishPress(press);
        co_return;
    }

    bool captureStarted = false;
    // The error is carried out of the catch block, since closing the microphone below needs
    // co_await, which is not allowed inside a handler.
    std::exception_ptr failed;
    try {
        const int rate = engine_.readSnapshot().sampleRate;
        auto starting = capture_.start(rate);
        co_await std::move(starting);
        captureStarted = true;
        mark(press, QStringLiteral("mic"));
        if (!current(press)) {
            detach(capture_.stop(), kTag);
            finishPress(press);
            co_return;
        }
        subscription_ = connect(&capture_, &LiveMicCapture::block, this, [this, press](const QVector<float>& samples) {
            if (engine_.isDisposed()) return;
            // The first block ends the timing with the outcome talking; timing_ is empty from then
            // on, so later blocks are only passed to the engine.
            if (timing_ && timing_->press() == press) noteTiming(QStringLiteral("talking"));
            engine_.pushLiveVoice(samples);
        });
        engine_.setLiveVoiceActive(true);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        report("while opening the microphone", failed);
        if (current(press)) {
            refuse(LiveVoiceFailure::unavailable);
            // If start itself threw, there is no running capture to close and only the session is
            // given up.
            if (captureStarted) {
                try {
                    auto closing = closeMicrophoneOfFailedPress();
                    co_await std::move(closing);
                } catch (...) {
                    report("while closing the microphone", std::current_exception());
                }
            }
            detach(letGoOfSession(), kTag);
        }
    }
    finishPress(press);
}

QCoro::Task<void> LiveVoice::closeMicrophoneOfFailedPress() {
    auto self = shared_from_this();
    if (subscription_) {
        disconnect(*subscription_);
        subscription_.reset();
    }
    if (!engine_.isDisposed()) engine_.setLiveVoiceActive(false);
    auto stopping = capture_.stop();
    co_await std::move(stopping);
}

QCoro::Task<void> LiveVoice::release() {
    auto self = shared_from_this();
    if (!pressed_) co_return;
    pressed_ = false;
    // Makes a runPress that is still waiting stale, so it stops at its next check.
    ++generation_;
    // Timing is still open only if no block has arrived, so released marks a press that ended
    // before any sound.
    if (timing_) noteTiming(QStringLiteral("released"));
    // A disposed engine has nothing to switch off.
    if (!engine_.isDisposed()) engine_.setLiveVoiceActive(false);
    // All state is settled before the wait for the recorder, so a new press is accepted while the
    // old capture is still stopping.
    std::optional<QMetaObject::Connection> subscription = std::move(subscription_);
    subscription_.reset();
    notify();
    if (subscription) disconnect(*subscription);
    auto stopping = capture_.stop();
    co_await std::move(stopping);
}

QCoro::Task<void> LiveVoice::shutDown() {
    auto self = shared_from_this();
    // Set first, so that no new press is taken and the check given to session_.enter turns false
    // for an entry still under way.
    closed_ = true;
    if (pressed_) {
        auto releasing = release();
        co_await std::move(releasing);
    }
    // Waits its turn behind such an entry and leaves only a session that is really held.
    auto leaving = letGoOfSession(true);
    co_await std::move(leaving);
}

QFuture<void> LiveVoice::close() {
    // Later calls share the one shutdown and its result, including its failure.
    if (shutDown_) return shutDown_->future();
    if (closed_) {
        SharedCompletion<void> done;
        done.complete();
        return done.future();
    }
    shutDown_.emplace();
    // The pointer is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while captures would vanish with the lambda at the first wait.
    auto run = [](std::shared_ptr<LiveVoice> self) -> QCoro::Task<void> {
        try {
            auto shutting = self->shutDown();
            co_await std::move(shutting);
            self->shutDown_->complete();
        } catch (...) {
            self->shutDown_->fail(std::current_exception());
        }
    };
    detach(run(shared_from_this()), kTag);
    return shutDown_->future();
}

void LiveVoice::dispose() {
    if (closed_) return;
    // Starts the shutdown without waiting for it; a later close gets the same future.
    auto future = close();
    (void)future;
}

}  // namespace quorvalen
