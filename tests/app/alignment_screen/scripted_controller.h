#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <vector>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "providers/app_services.h"
#include "rta_app.h"
#include "screens/ai_alignment/screen/ai_alignment_screen.h"
#include "screens/device_control/models/input_source.h"
#include "screens/ai_alignment/screen/processor_hold.h"
#include "screens/device_control/services/async_slot.h"
#include "services/processor_activity.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"

namespace quorvalen {

// A session controller whose state the test sets; it notes what the screen asks of it.
class ScriptedController final : public AlignmentScreenController {
public:
    int addListener(std::function<void()> listener) override {
        // Keys start at 1 and are not reused: after adding two listeners and removing key 1, the
        // next one gets 3.
        listeners[++lastKey] = std::move(listener);
        return lastKey;
    }
    void removeListener(int key) override { listeners.erase(key); }
    const AiAlignmentFlowState& state() const override { return flow; }
    ProcessorTie tie() const override { return processorTie; }
    QString automationNote() const override { return note; }
    std::optional<QString> automationBusyText() const override { return busyText; }
    bool isWaitingWithNotice() const override { return waiting; }
    bool hasAutomation() const override { return automation != nullptr; }
    bool awaitsZeroing() const override { return zeroingOwed; }
    std::optional<MasterNotAtMinimum> masterNotAtMinimum() const override { return master; }
    void setAutomation(std::shared_ptr<AlignmentAutomation> given) override {
        automation = std::move(given);
        // Counts each hand-over, including a null one that takes the automation away;
        // hasAutomation() reflects only the latest.
        ++automationChanges;
    }
    void handleAppPaused() override { ++pauses; }
    void handleAppResumed() override { ++appResumes; }
    void init(AudioDeviceProvider*) override { ++inits; }
    void abandonSession() override { ++abandons; }
    void resumeAfterReconnect() override { ++resumes; }
    void resync() override { ++resyncs; }
    void restartLevelSetup() override { ++levelRestarts; }
    // Counts through a shared integer, so a test holding a copy of the pointer can still read it
    // after the controller is destroyed.
    void dispose() override { ++*disposals; }
    AlignmentStepReadings stepReadings() const override { return readings; }
    // Only noted. The flow state stays as it was until the test calls show() with what the action
    // should have led to.
    void run(AlignmentStepAction action) override { actions.push_back(action); }
    void approve() override { calls << "approve"; }
    void reject() override { calls << "reject"; }
    void measureAlignmentAgain() override { calls << "measureAlignmentAgain"; }
    void continueWithoutAlignment() override { calls << "continueWithoutAlignment"; }
    void retryBlamedStage() override { calls << "retryBlamedStage"; }
    void restartMeasurementRound() override { calls << "restartMeasurementRound"; }
    void retryRefusedCaptures() override { calls << "retryRefusedCaptures"; }
    bool isWeakViaAtCeiling() const override { return weakViaAtCeiling; }
    std::set<int> stagesWrittenToProcessor() const override { return stagesWritten; }
    bool receivedGainsWhileKeepingGains() const override { return gainsWhileKeeping; }
    std::optional<bool> finalInversionResult() const override { return inversionResult; }
    QString finalInvertedViaLabels() const override { return invertedLabels; }
    std::optional<InputSource> clientInputSource() const override { return clientSource; }
    std::shared_ptr<DeviceControlController> clientInputSourceDevice() const override { return clientDevice; }
    QCoro::Task<void> returnClientInputSource() override {
        // QCoro tasks start running when called, so the count rises at the call even if the caller
        // does not await the task.
        ++returns;
        co_return;
    }
    std::shared_ptr<WorkingVolumeController> makeWorkingVolumeController() override {
        // The request is counted even when makeStep is unset and the screen receives null.
        ++workingVolumeSteps;
        return makeStep ? makeStep() : nullptr;
    }
    QCoro::Task<bool> pingBackend() override {
        // Counted before the wait, so a test can see that a ping was asked for while its answer is
        // still open.
        ++pings;
        co_return co_await ping;
    }
    bool hasServiceAddress() const override { return serviceAddressSetUp; }
    QCoro::Task<void> startSession(AlignmentStartRequest start) override {
        // The request is recorded first, then the start hangs on a slot shared with
        // startDemoSession(); completing or failing that slot decides how either kind of start
        // ends.
        starts.push_back(start);
        co_await started;
    }
    QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) override {
        demoStarts.push_back({engine, vias});
        co_await started;
    }

    void show(AiAlignmentFlowState state) {
        // The state is stored before anyone is called, so listeners reading state() see the new
        // one.
        flow = std::move(state);
        // Iterates over a copy, so a listener may add or remove listeners while being called. One
        // removed during the round is still called in it, and one added waits for the next show().
        for (auto& [key, listener] : std::map(listeners)) listener();
    }

    // Writing to this or the fields below notifies nobody; the screen is told only by show().
    AiAlignmentFlowState flow;
    ProcessorTie processorTie = ProcessorTie::none;
    QString note;
    std::optional<QString> busyText;
    bool waiting = false;
    bool zeroingOwed = false;
    std::optional<MasterNotAtMinimum> master;
    std::shared_ptr<AlignmentAutomation> automation;
    int automationChanges = 0, pauses = 0, appResumes = 0;
    std::map<int, std::function<void()>> listeners;
    int lastKey = 0;
    int inits = 0, abandons = 0, resumes = 0, resyncs = 0, levelRestarts = 0;
    std::shared_ptr<int> disposals = std::make_shared<int>(0);
    AlignmentStepReadings readings;
    std::vector<AlignmentStepAction> actions;
    QStringList calls;
    bool weakViaAtCeiling = false;
    std::set<int> stagesWritten;
    bool gainsWhileKeeping = false;
    bool serviceAddressSetUp = true;
    std::optional<bool> inversionResult;
    QString invertedLabels;
    int workingVolumeSteps = 0;
    std::optional<InputSource> clientSource;
    std::shared_ptr<DeviceControlController> clientDevice;
    int returns = 0;
    std::function<std::shared_ptr<WorkingVolumeController>()> makeStep;
    // Filled by the test to end the pending ping or start.
    AsyncSlot<bool> ping;
    AsyncSlot<Nothing> started;
    int pings = 0;
    std::vector<AlignmentStartRequest> starts;
    std::vector<std::pair<AlignmentEngineKind, QList<AiViaConfig>>> demoStarts;
};

// Fills in only the step and a session with the fixed id "s1"; everything else keeps its default,
// so a test adds captures, errors or busy flags before passing the state to show().
inline AiAlignmentFlowState inSession(AiAlignmentStep step, int stage = 1, QString status = "em_andamento") {
    AiAlignmentFlowState state;
    state.step = step;
    AlignmentSessionView session;
    session.sessionId = "s1";
    session.status = status;
    session.stage = stage;
    state.session = session;
    return state;
}

// The application with the alignment route open over a scripted controller.
class AlignmentScreenTest : public ::testing::Test {
protected:
    // The assertions in here return from open() alone, so a caller that must not go on after a
    // failure wraps the call in ASSERT_NO_FATAL_FAILURE.
    void open(QSize size = {400, 800}, AppLocale locale = AppLocale::english(), QVariant arguments = {}) {
        testing::AppHarnessOptions options;
        options.systemLocale = locale;
        options.configureServices = [this](AppServices& services) {
            services.makeAlignmentController = [this](AppScope&) {
                auto made = std::make_unique<ScriptedController>();
                // Ownership leaves with the returned pointer; the fixture keeps only a raw one,
                // plus its own share of the disposal count.
                controller = made.get();
                disposals = made->disposals;
                return made;
            };
        };
        // Runs after the scripted factory is set, so it can replace that factory as well as the
        // locale.
        if (adjustOptions) adjustOptions(options);
        app = std::make_unique<testing::AppHarness>(std::move(options));
        // Set ahead of addPlugins, which may therefore swap it, and both come before start().
        app->plugins().bleCentral = central = std::make_shared<testing::FakeBleCentral>(app->scheduler());
        if (addPlugins) addPlugins();
        ASSERT_TRUE(app->start());
        app->window().resize(size);
        app->window().show();
        settle();
        ASSERT_NE(app->navigator().pushNamed("/ai-alignment", arguments), nullptr);
        settle();
        screen = qobject_cast<AiAlignmentScreen*>(app->navigator().currentRoute()->content());
        ASSERT_NE(screen, nullptr);
        // With adjustOptions the factory may have been replaced, so a null controller is accepted
        // there.
        if (!adjustOptions) ASSERT_NE(controller, nullptr);
    }
    // Delivers posted events, runs scheduler work already due, then handles the events that work
    // raised. Moving virtual time is left to the scheduler's advance().
    void settle() {
        QCoreApplication::sendPostedEvents();
        app->scheduler().runDue();
        QCoreApplication::processEvents();
    }
    void show(AiAlignmentFlowState state) {
        // Needs the scripted controller, so it is not for tests that put another one in its place.
        controller->show(std::move(state));
        settle();
    }
    // The new step view has faded in completely.
    void afterTheStepFade() {
        // Goes 40 ms past the fade's length, so the fade's end has been handled when the hold is
        // checked for a leftover effect.
        app->scheduler().advance(AiAlignmentScreen::kStepFade + Millis(40));
        settle();
        ASSERT_EQ(find<ProcessorHold>("ai_processor_hold")->graphicsEffect(), nullptr);
    }
    template <typename T>
    T* find(const char* key) const {
        return screen->findChild<T*>(key);
    }
    bool shown(const char* key) const {
        // Judged relative to the screen: a hidden parent in between makes it false, whereas the
        // window's own visibility plays no part. A missing widget also counts as not shown.
        auto* widget = screen->findChild<QWidget*>(key);
        return widget && widget->isVisibleTo(screen);
    }

    void TearDown() override {
        // A start or ping the test left pending ends while the screen still stands, so nothing waits forever.
        if (controller && app && screen) {
            // A pending start ends with an error and a pending ping with a plain false; slots the
            // test already filled are left alone. The settle() afterwards lets the waiting
            // coroutines finish.
            if (!controller->started.isDone()) controller->started.fail(std::make_exception_ptr(std::runtime_error("test ended")));
            if (!controller->ping.isDone()) controller->ping.complete(false);
            settle();
        }
        // The activity is a singleton that outlives the test, so a way out set by this screen must
        // not reach the next one.
        ProcessorActivity::instance().setWayOut(nullptr);
    }

    // Changes the harness options after the scripted controller was set (another controller, an account).
    std::function<void(testing::AppHarnessOptions&)> adjustOptions;
    // Fills more of the harness's plug-ins before the application starts.
    std::function<void()> addPlugins;
    std::unique_ptr<testing::AppHarness> app;
    std::shared_ptr<testing::FakeBleCentral> central;
    // Not owned. It stays null until the route asks the factory for a controller.
    ScriptedController* controller = nullptr;
    std::shared_ptr<int> disposals;
    QPointer<AiAlignmentScreen> screen;
};

}  // namespace quorvalen
