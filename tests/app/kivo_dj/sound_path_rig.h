/*
 * Wires an engine double, a scripted platform session and the outputs part together, and runs
 * coroutine tasks so that a test can look at them before they finish. begin and beginVoid start a
 * task detached and write its result into a shared record, and settle pumps the Qt event loop so
 * that suspended coroutines can move on. Engine changes reach the outputs part's stream when a
 * test publishes a snapshot, and its timing follows the virtual scheduler.
 */
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/async/detach.h"
#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// A platform session the test scripts: calls are logged, each may be held until released, and
// configure / activation answers are set per test.
class ScriptedAudioSession final : public platform::AudioSession {
public:
    QStringList calls;
    // Set only by a configure call that succeeds; a failing call leaves the earlier configuration
    // in place.
    std::optional<platform::AudioSessionConfiguration> current;
    int configureFailures = 0;  // the next n configure calls throw
    bool activates = true;
    std::optional<SharedCompletion<void>> holdConfigure;

    QCoro::Task<void> configure(platform::AudioSessionConfiguration configuration) override {
        // Logged before the hold and the failure, so the log also shows calls that are still
        // waiting or that throw.
        calls.append(QStringLiteral("configure ") + configuration.iosCategory.value_or(QString()));
        if (holdConfigure) {
            SharedCompletion<void> hold = *holdConfigure;
            co_await hold.future();
        }
        // Checked after the hold, so a test can still script a failure while the call is held.
        // With 2 failures set, two calls throw and the third stores its configuration.
        if (configureFailures > 0) {
            --configureFailures;
            throw std::runtime_error("platform said no");
        }
        current = configuration;
    }
    QCoro::Task<bool> setActive() override {
        calls.append(QStringLiteral("activate"));
        co_return activates;
    }
    QCoro::Task<std::optional<platform::AudioSessionConfiguration>> currentConfiguration() override {
        calls.append(QStringLiteral("current"));
        std::optional<platform::AudioSessionConfiguration> copy = current;
        co_return copy;
    }
};

// Both fields are empty while the task runs; afterwards one of them is set.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<std::string> error;
    bool done() const { return value.has_value() || error.has_value(); }
};

// Runs the task in the background and records its answer or error.
template <typename T>
std::shared_ptr<Outcome<T>> begin(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    // The runner takes the task and the record as parameters because those are kept in the
    // coroutine frame. Captures would be lost when this function returns and the lambda is
    // destroyed.
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(t);
        } catch (const std::exception& e) {
            out->error = e.what();
        }
    };
    detach(runner(std::move(task), outcome), "test");
    return outcome;
}

// done is set on success and on failure alike, so success means done with an empty error.
struct Finished {
    bool done = false;
    std::optional<std::string> error;
};

// The same for an operation without a value.
inline std::shared_ptr<Finished> beginVoid(QCoro::Task<void> task) {
    auto finished = std::make_shared<Finished>();
    auto runner = [](QCoro::Task<void> t, std::shared_ptr<Finished> out) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            out->error = e.what();
        }
        out->done = true;
    };
    detach(runner(std::move(task), finished), "test");
    return finished;
}

inline void settle() {
    // One pass can resume a coroutine that posts further events, hence the repeated rounds.
    // processEvents does not wait for events that are not due yet.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

inline FakeEngineSettings withDeckFeatures() { return FakeEngineSettings{std::nullopt, FakeDeckFeaturesSettings{}}; }

// One engine double with its outputs part over a scripted session, on virtual time.
struct SoundPathRig {
    VirtualScheduler scheduler;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    std::shared_ptr<KivoSnapshotStream> stream = std::make_shared<KivoSnapshotStream>();
    // Lists no devices and ignores the callback it is given, so no route change is announced
    // during a test.
    AudioRouteService routes{[] { return QList<AudioSessionDevice>{}; },
                             [](std::function<void()>) { return std::function<void()>([] {}); }};
    ScriptedAudioSession platform;
    ListenableValue<bool> lock{false};
    QList<KivoOutputMap> reopened;
    std::optional<std::string> reopenError;
    // Declared last and so destroyed first, while the engine, lock, routes, scheduler and session
    // it was created with still exist.
    std::shared_ptr<KivoOutputs> outputs;

    explicit SoundPathRig(FakeEngineSettings settings = withDeckFeatures()) : engine(std::move(settings)) {
        outputs = KivoOutputs::create(
            engine, lock,
            [this](KivoOutputMap map) -> QCoro::Task<void> {
                // Recorded before the scripted error is thrown, so failed attempts count as well.
                // The error stays in force until the test resets it.
                reopened.append(map);
                if (reopenError) throw std::runtime_error(*reopenError);
                engine.startOutput();
                co_return;
            },
            stream, routes, scheduler, SharedAudioSessionPort(platform));
    }
    ~SoundPathRig() {
        // A test may have released the outputs part already. Otherwise the dispose ends waiting
        // starts, and settle lets them finish while the members are still there.
        if (outputs) outputs->dispose();
        settle();
    }

    KivoAudioSession& session() { return outputs->audioSession(); }
    KivoOutputService& service() { return outputs->outputService(); }
    EngineSoundGate& gate() { return outputs->soundGate(); }
    GatedKivoEngine& gated() { return outputs->gatedEngine(); }

    // Runs the engine's current snapshot through the output service.
    void snapshot() {
        stream->publish(engine.readSnapshot());
        settle();
    }
    QStringList noteCodes() const {
        QStringList codes;
        for (const auto& note : controls.notes()) codes.append(note.code);
        return codes;
    }
};

}  // namespace quorvalen::testing
