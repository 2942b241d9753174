#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"

namespace quorvalen {

class KivoEngine;

enum class LiveVoiceFailure { none, permissionDenied, transitionArmed, unavailable };
QString liveVoiceFailureName(LiveVoiceFailure failure);
// The desk's notice for a refused press; empty for none.
QString liveVoiceNotice(const QWidget* widget, LiveVoiceFailure failure);

// The steps of one press, timed in milliseconds from its start.
class PressTiming {
public:
    PressTiming(const Scheduler& clock, int press) : clock_(&clock), start_(clock.now()), press_(press) {}

    int press() const { return press_; }
    void mark(const QString& step);
    // "permission_ms=4;session_ms=35;mic_ms=120;first_block_ms=160;outcome=talking"
    QString describe(const QString& outcome) const;

private:
    qint64 sinceStart() const;

    const Scheduler* clock_;
    Millis start_;
    int press_;
    QStringList marks_;
};

// The microphone as the live voice uses it. Blocks are 32-bit float mono samples.
class LiveMicCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // May ask the user.
    virtual QCoro::Task<bool> ensurePermission() = 0;
    // Asks nothing.
    virtual QCoro::Task<bool> permissionGranted() = 0;
    virtual QCoro::Task<void> start(int sampleRate) = 0;
    virtual QCoro::Task<void> stop() = 0;

signals:
    void block(const QVector<float>& samples);
};

// The record session as the live voice uses it.
class LiveMicSession {
public:
    virtual ~LiveMicSession() = default;
    virtual QCoro::Task<RecordSessionOutcome> enter(std::function<bool()> wanted) = 0;
    virtual QCoro::Task<void> leave() = 0;
};

// Push-to-talk: while pressed, every microphone block goes to the engine. The record session is
// taken ahead of the first press when the permission is already granted and kept between presses.
// Each press that starts is noted once on the engine ("live_voice_press"). UI thread only; the
// capture, engine and session must outlive it.
class LiveVoice : public QObject, public std::enable_shared_from_this<LiveVoice> {
    Q_OBJECT
public:
    static std::shared_ptr<LiveVoice> create(LiveMicCapture& capture, KivoEngine& engine, LiveMicSession& session,
                                             const Scheduler& clock);

    bool pressed() const { return pressed_; }
    LiveVoiceFailure failure() const { return failure_; }
    bool sessionHeld() const { return sessionHeld_; }
    bool closed() const { return closed_; }

    QCoro::Task<void> prepare();
    void press();
    QCoro::Task<void> release();
    QFuture<void> close();
    void dispose();

signals:
    void changed();

private:
    LiveVoice(LiveMicCapture& capture, KivoEngine& engine, LiveMicSession& session, const Scheduler& clock);

    bool current(int press) const { return generation_ == press; }
    void notify();
    void mark(int press, const QString& step);
    void refuse(LiveVoiceFailure failure);
    void noteTiming(const QString& outcome);
    void finishPress(int press);
    QCoro::Task<void> runPress(int press);
    QCoro::Task<void> closeMicrophoneOfFailedPress();
    QCoro::Task<RecordSessionOutcome> keepSession();
    QCoro::Task<RecordSessionOutcome> keepSessionNow();
    QCoro::Task<void> leave();
    // Leaving through the queue; at shut-down only when the session is held.
    QCoro::Task<void> letGoOfSession(bool onlyWhenHeld = false);
    struct Turn {
        int id = 0;
        SharedCompletion<void> done;
    };
    // Waits for the last queued session operation; the returned turn settles this one.
    QCoro::Task<Turn> queueTurn();
    void settleTurn(const Turn& turn);
    QCoro::Task<void> shutDown();

    LiveMicCapture& capture_;
    KivoEngine& engine_;
    LiveMicSession& session_;
    const Scheduler& clock_;
    int generation_ = 0;
    bool pressed_ = false;
    LiveVoiceFailure failure_ = LiveVoiceFailure::none;
    bool sessionHeld_ = false;
    std::optional<Turn> queue_;
    int nextTurn_ = 0;
    bool closed_ = false;
    std::optional<QMetaObject::Connection> subscription_;
    std::optional<PressTiming> timing_;
    std::optional<SharedCompletion<void>> shutDown_;
};

}  // namespace quorvalen
