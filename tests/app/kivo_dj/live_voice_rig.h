/*
 * Drives a LiveVoice over a scripted microphone, a scripted record session, a fake engine and a
 * virtual clock, so a test decides when each awaited step of a press finishes. A hold has to be
 * emplaced before the step is reached; the step then stays suspended until the test completes it.
 * Queued continuations run in settle, which therefore comes before the checks.
 */
#pragma once

#include <stdexcept>

#include "screens/kivo_dj/voice/live_voice.h"
#include "sound_path_rig.h"

namespace quorvalen::testing {

// A microphone whose answers the test holds and releases.
class ScriptedMicCapture final : public LiveMicCapture {
public:
    bool allowed = true;
    bool granted = true;
    bool startThrows = false;
    std::optional<SharedCompletion<void>> holdPermission;
    std::optional<SharedCompletion<void>> holdStart;
    int starts = 0;
    int stops = 0;

    QCoro::Task<bool> ensurePermission() override {
        if (holdPermission) {
            QFuture<void> wait = holdPermission->future();
            co_await wait;
        }
        // Read after the wait, so a test can still change the answer while the permission is held.
        co_return allowed;
    }
    QCoro::Task<bool> permissionGranted() override { co_return granted; }
    QCoro::Task<void> start(int) override {
        // Counted before the wait, so starts is already 1 while holdStart keeps the opening
        // pending.
        ++starts;
        if (holdStart) {
            QFuture<void> wait = holdStart->future();
            co_await wait;
        }
        if (startThrows) throw std::runtime_error("no device");
    }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
};

class ScriptedMicSession final : public LiveMicSession {
public:
    RecordSessionOutcome outcome = RecordSessionOutcome::entered;
    QStringList calls;
    QCoro::Task<RecordSessionOutcome> enter(std::function<bool()>) override {
        calls.append(QStringLiteral("enter"));
        co_return outcome;
    }
    QCoro::Task<void> leave() override {
        calls.append(QStringLiteral("leave"));
        co_return;
    }
};

struct LiveVoiceRig {
    VirtualScheduler clock;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    ScriptedMicCapture capture;
    ScriptedMicSession session;
    std::shared_ptr<LiveVoice> voice = LiveVoice::create(capture, engine, session, clock);

    // Runs before any member is destroyed, so continuations still queued find the capture,
    // session, engine and clock alive.
    ~LiveVoiceRig() {
        voice->dispose();
        settle();
    }
    QStringList pressNotes() const {
        QStringList details;
        for (const auto& note : controls.notes())
            if (note.code == QLatin1String("live_voice_press")) details.append(note.detail);
        return details;
    }
    void release() {
        detach(voice->release(), "test");
        settle();
    }
};

}  // namespace quorvalen::testing
