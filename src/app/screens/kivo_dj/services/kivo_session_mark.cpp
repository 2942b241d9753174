/*
 * Follows the desk's background state and the application's lifecycle, and turns both into writes
 * and removals of one time stamp in the preference store. start reads the stamp left by the
 * session before, shows and notes it unless the exit reason says the user asked for the end, then
 * begins its own. Whether exit reasons are known decides the rest: if they are, the mark stands
 * from start on, otherwise it is tied to sounding in the background. Changes pass through one
 * queue that start holds back until it has finished.
 */
#include "screens/kivo_dj/services/kivo_session_mark.h"

#include <QDebug>

#include "core/storage/preference_store.h"
#include "screens/kivo_dj/services/engine_note.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

// noquote keeps qWarning from putting quotes around the QString and escaping its contents.
void warnLine(const QString& text) { qWarning().noquote() << "kivo_session_mark: " + text; }

}  // namespace

QString kivoLifecycleName(KivoLifecycleState state) {
    switch (state) {
        case KivoLifecycleState::resumed:
            return QStringLiteral("resumed");
        case KivoLifecycleState::inactive:
            return QStringLiteral("inactive");
        case KivoLifecycleState::hidden:
            return QStringLiteral("hidden");
        case KivoLifecycleState::paused:
            return QStringLiteral("paused");
        case KivoLifecycleState::detached:
            break;
    }
    return QStringLiteral("detached");
}

KivoSessionMark::KivoSessionMark(PreferenceStore& store, KivoEngine& engine,
                                 ListenableValue<KivoBackgroundState>& background, KivoLastReason lastReason,
                                 KivoClock clock)
    : store_(store), engine_(engine), background_(background), lastReason_(std::move(lastReason)),
      clock_(std::move(clock)) {}

// A key of 0 means that no listener is held; dispose leaves it at 0, so the listener is not
// removed twice.
KivoSessionMark::~KivoSessionMark() {
    if (listenerKey_) background_.removeListener(listenerKey_);
}

QCoro::Task<void> KivoSessionMark::start() {
    if (started_ || disposed_) throw KivoStateError(QStringLiteral("Session mark already started or disposed"));
    started_ = true;
    busy_.emplace();
    SharedCompletion<void> done = *busy_;
    // The failure is kept until the end, so that the queued steps run and the waiters in settled
    // are released on both paths.
    std::exception_ptr failure;
    try {
        co_await runStart();
    } catch (...) {
        failure = std::current_exception();
    }
    // Drains before completing: settled resumes only after the steps queued during start have run.
    drain();
    done.complete();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> KivoSessionMark::runStart() {
    lastState_ = background_.value();
    // Values that come while start waits run as transitions once it has marked.
    listenerKey_ = background_.addListener([this] {
        // The state is taken at the notification, not when the step runs, so two changes during
        // start are replayed as two transitions.
        const KivoBackgroundState state = background_.value();
        enqueue([this, state] { transition(state); });
    });

    const std::optional<int> reason = co_await lastReason_();
    const std::optional<std::string> stored = store_.getString(kPreference);
    exitReasonsKnown_ = reason.has_value();
    markStored_ = store_.contains(kPreference);
    const std::optional<KivoTime> time = stored ? parseKivoIsoTime(QString::fromStdString(*stored)) : std::nullopt;
    // An unavailable reason also differs from kUserRequested, so the mark is shown then too. Text
    // that does not parse gives no time and shows nothing.
    if (time && reason != KivoExitReasons::kUserRequested) {
        previous_.show(*time, reason);
        engine_.note(QString::fromLatin1(engine_note_code::previousSession),
                     kivoIsoUtc(*time) + QStringLiteral(" reason=") +
                         (reason ? QString::number(*reason) : QStringLiteral("unavailable")));
    }
    // Removed even when nothing was shown, so that the old stamp cannot be read as this session's
    // at the next start.
    clearMark();
    // dispose may have run during the wait for the reason; a mark written now would be for a
    // session already over.
    if (disposed_) co_return;
    if (exitReasonsKnown_ || soundsInBackground(lastState_)) writeMark(clock_());
}

void KivoSessionMark::enqueue(std::function<void()> step) {
    pending_.push_back(std::move(step));
    // Steps run at once before start and after it has finished; in between they wait for its
    // drain.
    if (!busy_ || busy_->isFinished()) drain();
}

void KivoSessionMark::drain() {
    while (!pending_.empty()) {
        // Taken off the queue before it runs, so that a step may queue another one without
        // disturbing the front.
        std::function<void()> step = std::move(pending_.front());
        pending_.pop_front();
        step();
    }
}

QCoro::Task<void> KivoSessionMark::settled() {
    if (busy_ && !busy_->isFinished()) {
        const QFuture<void> done = busy_->future();
        co_await done;
    }
}

void KivoSessionMark::writeMark(KivoTime time) {
    if (store_.setString(kPreference, kivoIsoUtc(time).toStdString())) {
        markStored_ = true;
        return;
    }
    warnLine(QStringLiteral("the store refused the mark"));
    // With the flag off, onLifecycleChange no longer refreshes the mark; without exit reasons a
    // later sounding state tries again.
    markStored_ = false;
}

void KivoSessionMark::clearMark() {
    if (!store_.remove(kPreference)) warnLine(QStringLiteral("the store refused to remove the mark"));
    markStored_ = false;
}

void KivoSessionMark::transition(KivoBackgroundState state) {
    if (disposed_) return;
    // With known exit reasons the mark covers the whole session, so background changes leave it
    // alone. Otherwise it is written on entering a sounding state and removed when such a state
    // goes straight to stopped.
    if (!exitReasonsKnown_) {
        if (soundsInBackground(state) && !markStored_) {
            writeMark(clock_());
        } else if (soundsInBackground(lastState_) && state == KivoBackgroundState::stopped) {
            clearMark();
        }
    }
    lastState_ = state;
}

void KivoSessionMark::onLifecycleChange(KivoLifecycleState state, KivoTime time) {
    enqueue([this, state, time] {
        // Detaching counts as a normal end only when exit reasons are known. In other cases a
        // stored mark is moved to the given time, and a missing one is not created.
        if (state == KivoLifecycleState::detached && exitReasonsKnown_) {
            clearMark();
        } else if (markStored_) {
            writeMark(time);
        }
    });
}

void KivoSessionMark::dispose() {
    if (disposed_) return;
    disposed_ = true;
    if (listenerKey_) background_.removeListener(std::exchange(listenerKey_, 0));
    // Queued, not run directly: during start it has to follow the steps already waiting, and those
    // transitions do nothing now that disposed_ is set.
    enqueue([this] { clearMark(); });
}

}  // namespace quorvalen
