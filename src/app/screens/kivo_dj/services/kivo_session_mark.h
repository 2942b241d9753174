#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <functional>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "screens/kivo_dj/models/kivo_background_state.h"
#include "screens/kivo_dj/services/kivo_exit_reasons.h"
#include "screens/kivo_dj/services/kivo_previous_session_reading.h"
#include "screens/kivo_dj/services/kivo_utc_time.h"

namespace quorvalen {

class KivoEngine;
class PreferenceStore;

// The application lifecycle as the desk notes it.
enum class KivoLifecycleState { resumed, inactive, hidden, paused, detached };
QString kivoLifecycleName(KivoLifecycleState state);

// Keeps "kivo_dj.session_mark" in the preferences while a desk session is in use, so that the next
// start can tell a session that did not end normally. Steps run one after another in call order.
// UI thread only; the store, engine and background state must outlive it.
class KivoSessionMark {
public:
    static constexpr const char* kPreference = "kivo_dj.session_mark";

    KivoSessionMark(PreferenceStore& store, KivoEngine& engine, ListenableValue<KivoBackgroundState>& background,
                    KivoLastReason lastReason, KivoClock clock = kivoSystemClock());
    ~KivoSessionMark();

    // Reads (and removes) the previous mark and starts marking. Throws KivoStateError when started
    // or disposed. A write the store refuses is logged and leaves no mark stored.
    QCoro::Task<void> start();
    void onLifecycleChange(KivoLifecycleState state, KivoTime time);
    // Stops following the background state and queues the final clear of the mark.
    void dispose();
    // Completes once every step queued so far has run.
    QCoro::Task<void> settled();

    KivoPreviousSessionReading& previousSession() { return previous_; }
    bool markStored() const { return markStored_; }
    bool exitReasonsKnown() const { return exitReasonsKnown_; }

private:
    QCoro::Task<void> runStart();
    void enqueue(std::function<void()> step);
    void drain();
    void writeMark(KivoTime time);
    void clearMark();
    void transition(KivoBackgroundState state);

    PreferenceStore& store_;
    KivoEngine& engine_;
    ListenableValue<KivoBackgroundState>& background_;
    KivoLastReason lastReason_;
    KivoClock clock_;
    KivoPreviousSessionReading previous_;
    std::deque<std::function<void()>> pending_;
    std::optional<SharedCompletion<void>> busy_;
    KivoBackgroundState lastState_ = KivoBackgroundState::stopped;
    bool exitReasonsKnown_ = false;
    bool markStored_ = false;
    bool started_ = false;
    bool disposed_ = false;
    int listenerKey_ = 0;
};

}  // namespace quorvalen
