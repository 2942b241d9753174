/*
 * Builds a sweep engine whose time comes from a virtual scheduler and whose players and recorders
 * come from a fake audio loop, and records what it publishes. Two forwarding wrappers sit in
 * between: one counts single-shot timers, the other notes the length of each prepared sweep. A
 * test calls start(), steps through the timers with runUntil() until a condition such as ended()
 * holds, and then reads the recorded vectors. Each stage is stored with the number of level frames
 * seen so far, from which passProgress() finds the levels of one pass.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "core/async/capture_signal.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"
#include "support/fake_audio_loop.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// Forwards to the virtual scheduler and counts the single-shot timers: the engine's waits.
class CountingScheduler : public Scheduler {
public:
    // Keeps only a reference, so the inner scheduler must outlive this object; EngineRig declares
    // clock before scheduler and therefore destroys it later.
    explicit CountingScheduler(VirtualScheduler& inner) : inner_(inner) {}
    Millis now() const override { return inner_.now(); }
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override {
        ++waits;
        return inner_.singleShot(delay, std::move(callback));
    }
    TimerHandle repeating(Millis interval, std::function<void()> callback) override {
        return inner_.repeating(interval, std::move(callback));
    }
    // Grows when a wait is requested, whether or not its timer later fires or is cancelled.
    int waits = 0;

private:
    VirtualScheduler& inner_;
};

// The real audio I/O, with every prepared sweep's sample count noted.
class NotingIo : public SweepAudioIo {
public:
    explicit NotingIo(std::shared_ptr<RealSweepAudioIo> real) : real_(std::move(real)) {}
    // The forwarders return the inner task without awaiting it, so they are plain functions and
    // add no suspension point of their own.
    QCoro::Task<void> configureSession() override { return real_->configureSession(); }
    QCoro::Task<SweepRecordingSession> startRecording(int rate, HeldCaptureSignal s) override {
        return real_->startRecording(rate, s);
    }
    QCoro::Task<void> play(QString path, HeldCaptureSignal s, double volume) override {
        return real_->play(path, s, volume);
    }
    QCoro::Task<QString> prepareSweepFile(SweepSignal sweep) override {
        // The size has to be read before the sweep is moved from in the next line.
        prepared.push_back(sweep.samples.size());
        return real_->prepareSweepFile(std::move(sweep));
    }
    QCoro::Task<void> stopPlayback() override { return real_->stopPlayback(); }
    QCoro::Task<void> stopRecording() override { return real_->stopRecording(); }
    QCoro::Task<void> dispose() override { return real_->dispose(); }
    MicSelection micSelection() const override { return real_->micSelection(); }
    void setDeviceProvider(AudioDeviceProvider* provider) override { real_->setDeviceProvider(provider); }

    std::vector<std::size_t> prepared;

private:
    std::shared_ptr<RealSweepAudioIo> real_;
};

// A sweep engine over the fake audio loop, recording everything it publishes.
struct EngineRig {
    // Declaration order matters: prefs uses dir, scheduler uses clock and loop uses scheduler.
    // Destruction runs in reverse, so the engine goes while all of these still exist.
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler clock;
    CountingScheduler scheduler{clock};
    // The loop gets the counting scheduler rather than the clock, so a single-shot timer set by
    // the loop would raise waits too.
    FakeAudioLoop loop{scheduler};
    std::shared_ptr<NotingIo> io;
    std::unique_ptr<SweepAudioEngine> engine;
    std::vector<CaptureProgress> stages;
    std::vector<AlignmentLevelFrame> levels;
    std::vector<AlignmentTfFrame> frames;
    std::vector<std::size_t> levelsAtStage;  // level frames seen when each stage came
    std::unique_ptr<CaptureOperation> operation;

    explicit EngineRig(SweepAudioEngine::Analyzer analyzer = {}, AppLocale locale = AppLocale::english()) {
        // The active locale is shared state outside the rig, so it is set before the engine is
        // built and cleared again in the destructor.
        syncActiveLocale(locale);
        RealSweepAudioIo::Dependencies deps;
        deps.players = loop.players();
        deps.recorders = loop.recorders();
        deps.preferences = &prefs;
        deps.temporaryDir = dir.path();
        io = std::make_shared<NotingIo>(std::make_shared<RealSweepAudioIo>(deps));
        engine = std::make_unique<SweepAudioEngine>(scheduler, io, std::move(analyzer));
        QObject::connect(engine.get(), &SweepAudioEngine::stages, [this](const CaptureProgress& p) {
            stages.push_back(p);
            // Pushed together with the stage, so levelsAtStage[i] is the index of the first level
            // frame to arrive after stages[i].
            levelsAtStage.push_back(levels.size());
        });
        QObject::connect(engine.get(), &SweepAudioEngine::levels, [this](const AlignmentLevelFrame& f) { levels.push_back(f); });
        QObject::connect(engine.get(), &SweepAudioEngine::frames, [this](const AlignmentTfFrame& f) { frames.push_back(f); });
    }

    ~EngineRig() { clearActiveLocaleCache(); }

    // Expects startMeasurement() to finish without virtual time passing; the capture then goes on
    // through timers, which runUntil() drives.
    void start() {
        operation = std::make_unique<CaptureOperation>();
        auto started = track(engine->startMeasurement(operation->signal()));
        clock.runDue();
        EXPECT_TRUE(started->done);
        EXPECT_FALSE(started->error) << *started->error;
    }
    void stop() {
        auto stopped = track(engine->stopMeasurement());
        clock.runDue();
        EXPECT_TRUE(stopped->done);
    }
    bool ended() const {
        return !stages.empty() &&
               (stages.back().phase == CapturePhase::curveReady || stages.back().phase == CapturePhase::failed);
    }
    // Runs timers in order; waits in real time while only a worker is busy.
    bool runUntil(const std::function<bool()>& done, int realMs = 60000) {
        // The limit is measured in real time, because a busy worker does not move the virtual
        // clock.
        QElapsedTimer elapsed;
        elapsed.start();
        // The condition is checked before each single step, so the run stops as soon as it holds
        // and later timers stay pending.
        while (!done()) {
            if (elapsed.elapsed() > realMs) return false;
            // With no timer left, qWait() also processes events, which lets a worker's result be
            // delivered.
            if (clock.pendingTimers() > 0) clock.runNext();
            else QTest::qWait(2);
        }
        return true;
    }
    // Lowest and highest progress of the level frames while the pass was played.
    std::pair<double, double> passProgress(int pass) const {
        std::size_t from = 0, to = 0;
        for (std::size_t i = 0; i < stages.size(); ++i)
            if (stages[i].phase == CapturePhase::sweeping && stages[i].pass == pass && stages[i].fraction == 0.0) {
                // If the same pass is announced more than once, the last announcement replaces the
                // earlier range.
                from = levelsAtStage[i];
                to = i + 1 < stages.size() ? levelsAtStage[i + 1] : levels.size();
                // Extends the range over the sweeping stages that follow. With counts 0, 10, 20
                // and 35 at fractions 0.0, 0.5, 0.9 and the analyzing stage, to becomes 10, 20,
                // then 35, which selects levels 0 to 34.
                for (std::size_t j = i + 1; j < stages.size() && stages[j].phase == CapturePhase::sweeping; ++j)
                    to = j + 1 < stages.size() ? levelsAtStage[j + 1] : levels.size();
            }
        // A pass that was not announced, or has no level frames, comes back as {2, -1}, with the
        // lowest above the highest.
        double lowest = 2, highest = -1;
        for (std::size_t i = from; i < to; ++i) {
            lowest = std::min(lowest, levels[i].sweepProgress);
            highest = std::max(highest, levels[i].sweepProgress);
        }
        return {lowest, highest};
    }
    std::vector<CaptureProgress> passAnnouncements() const {
        std::vector<CaptureProgress> out;
        // A fraction of exactly 0.0 tells the announcement of a pass from its later progress
        // reports.
        for (const auto& s : stages)
            if (s.phase == CapturePhase::sweeping && s.fraction == 0.0) out.push_back(s);
        return out;
    }
};

}  // namespace quorvalen::testing
