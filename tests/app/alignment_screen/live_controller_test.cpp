// The route's own controller with its engines and meters over the fake audio loop, the alignment
// service script on the local server and the simulated processor.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "live_route_fixture.h"
#include "screens/ai_alignment/screen/ai_alignment_screen.h"
#include "screens/ai_alignment/services/level_setup_engine.h"
#include "screens/ai_alignment/services/working_volume_controller.h"
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "support/alignment_service_script.h"
#include "support/fake_audio_loop.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

using Script = testing::AlignmentServiceScript;

// Runs the route with its real controller, while audio, the service and the processor are
// simulated. Tests normally call openLive, connect a processor if they need one, start something
// on the controller and wait for the flow state to change.
class LiveControllerTest : public LiveRouteTest {
protected:
    // The route over its own controller at the configuration step; the audio plug-ins are the loop's.
    void openLive() {
        // This, the plug-in hook and the redirect all have to be set before open(), since they
        // shape the app and the screen it creates.
        useTheRoutesOwnController();
        // A hook and not direct code, because the audio loop needs the app's scheduler and so can
        // only be built once the app exists.
        addPlugins = [this] {
            loop = std::make_unique<testing::FakeAudioLoop>(app->scheduler());
            // A tenth of a second at 48 kHz, constant at 0.1. The file only has to exist as a
            // playable asset; its content is not noise.
            const std::vector<float> noise(4800, 0.1f);
            loop->state->assets[LevelSetupEngine::kNoiseAsset] =
                *writeTempWav(*buildWavBytes(48000, noise), "noise.wav", folder.path());
            app->plugins().audioPlayer = loop->players();
            app->plugins().audioRecorder = loop->recorders();
        };
        server.redirectAllRequests();
        open({400, 800}, AppLocale::english(), QVariant::fromValue(vias()));
        run(Millis(2000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
        // An ASSERT returns from this helper alone, which is also why the helper must return void.
        ASSERT_NE(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr);
    }
    // Three vias with a channel pair each, so together they cover channels 0 to 5 with no channel
    // used twice.
    static QList<AiViaConfig> vias() {
        QList<AiViaConfig> list = defaultViasFor(3);
        list[0].channels = {0, 1};
        list[1].channels = {2, 3};
        list[2].channels = {4, 5};
        return list;
    }
    // Looks the state up through the screen on each call, so it may only be used while the route
    // is open.
    const AiAlignmentFlowState& state() const { return screen->controller().state(); }
    // Text for failure messages: a wait that ran out then tells which step the flow was stuck in
    // and with what error.
    std::string stateText() const {
        return "step " + std::to_string(int(state().step)) + ", error " +
               state().errorMessage.value_or(QString()).toStdString();
    }

    // Holds the noise file, so it has to live as long as the loop that refers to it.
    QTemporaryDir folder;
    std::unique_ptr<testing::FakeAudioLoop> loop;
    // Declared before the script, which is constructed with it.
    testing::LocalHttpServer server;
    Script script{server};
};

// The level-setup meter records through its own audio input: a working-volume step that came and went
// on the same screen takes nothing from it.
TEST_F(LiveControllerTest, AWorkingVolumeStepThatWentLeavesTheLevelSetupItsRecorder) {
    openLive();
    connectSarvik();
    std::shared_ptr<WorkingVolumeController> step = screen->controller().makeWorkingVolumeController();
    ASSERT_NE(step, nullptr);
    // Disposing is asynchronous. The test waits for it to finish, so that the step is really gone
    // before the level setup starts.
    auto disposing = slotOf(step->dispose());
    run(Millis(2000), [&] { return disposing.isDone(); });
    ASSERT_TRUE(disposing.isDone());
    // Drops the test's own reference as well, leaving nothing here that keeps the working-volume
    // step alive.
    step.reset();

    auto starting = slotOf(screen->controller().startSession({.vias = vias(), .curve = "flat", .engine = AlignmentEngineKind::sweep}));
    // Also stops on an error, so a failed start is reported at once by the checks below and not
    // after the full twenty seconds.
    ASSERT_TRUE(runServed(Millis(20000), [&] {
        return (state().step == AiAlignmentStep::levelSetup && loop->state->recording()) || state().errorMessage;
    })) << stateText();
    EXPECT_EQ(state().errorMessage, std::nullopt);
    EXPECT_TRUE(loop->state->recording()) << stateText();

    // Closing down goes from the inside out: end the session, wait for the configuration step,
    // leave the route, then disconnect. The wait has to come before the pop because it reads the
    // state through the screen.
    screen->controller().abandonSession();
    run(Millis(5000), [&] { return state().step == AiAlignmentStep::config; });
    app->navigator().pop();
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    run(Millis(10000), [&] { return leaving.isDone(); });
}

// A processor controller the connection replaced is followed: the session holds as after a loss, and
// "Continue" resumes it on the new controller.
TEST_F(LiveControllerTest, AReplacedProcessorControllerHoldsTheSessionUntilContinue) {
    openLive();
    connectSarvik();
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::instance();
    // Keeping a reference to the old controller makes the later comparison sound: while it is
    // alive, a new controller cannot turn up at the same address.
    const std::shared_ptr<DeviceControlController> first = connection->controller();
    auto starting = slotOf(screen->controller().startSession({.vias = vias(), .curve = "flat", .engine = AlignmentEngineKind::sweep}));
    ASSERT_TRUE(runServed(Millis(20000), [&] { return state().step == AiAlignmentStep::levelSetup; })) << stateText();
    // Measuring, where nothing plays until asked; the skip waits for the level setup's own writes.
    ASSERT_TRUE(runServed(Millis(20000), [&] {
        // Sent again on each pass of the wait while the step is still level setup, so a skip that
        // comes too early is simply repeated.
        if (state().step == AiAlignmentStep::levelSetup) screen->controller().run(AlignmentStepAction::skipLevelSetup);
        return state().step == AiAlignmentStep::measuring && !state().busy;
    })) << stateText();
    EXPECT_EQ(screen->controller().tie(), ProcessorTie::connected);

    // Connects again without disconnecting first, which makes the connection swap its controller
    // under a running session.
    auto again = slotOf(connection->connect({"44:44", "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
    run(Millis(20000), [&] { return again.isDone(); });
    ASSERT_NE(connection->controller(), nullptr);
    ASSERT_NE(connection->controller(), first);
    // No condition, just time for the screen to notice the swap; the checks that follow expect it
    // to hold and not to resume by itself.
    run(Millis(500));
    EXPECT_EQ(screen->controller().tie(), ProcessorTie::resuming);
    EXPECT_TRUE(shown("ai_processor_back"));

    screen->controller().resumeAfterReconnect();
    run(Millis(20000), [&] { return screen->controller().tie() == ProcessorTie::connected; });
    EXPECT_EQ(screen->controller().tie(), ProcessorTie::connected);
    EXPECT_FALSE(shown("ai_processor_back"));

    screen->controller().abandonSession();
    run(Millis(5000), [&] { return state().step == AiAlignmentStep::config; });
    app->navigator().pop();
    auto leaving = slotOf(connection->disconnect());
    run(Millis(10000), [&] { return leaving.isDone(); });
}

// Without a service address the demo and the start say so at once, and the error view leads back.
TEST_F(LiveControllerTest, WithoutAServiceAddressTheDemoAndTheStartSaySoAtOnce) {
    useTheRoutesOwnController();
    // Keeps a copy of the hook set up by the base fixture. The new hook must call this copy, as
    // calling adjustOptions from inside itself would never end.
    const auto signedIn = adjustOptions;
    adjustOptions = [signedIn](testing::AppHarnessOptions& options) {
        signedIn(options);
        // Set after the earlier hook has run, so that hook cannot put an address back.
        options.backendBaseUrl = QString();
    };
    open({400, 800}, AppLocale::english(), QVariant::fromValue(vias()));
    run(Millis(2000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
    // Both buttons are tried in the same app, so the second round depends on the first having led
    // back to the configuration step.
    for (const char* key : {"ai_config_demo", "ai_config_start"}) {
        SCOPED_TRACE(key);
        ASSERT_NE(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr);
        press(find<QWidget>(key));
        // The question about the interface gains may come up in between; it is answered only if it
        // is there.
        if (QWidget* gains = inWindow("ai_interface_gains_continue")) press(gains);
        run(Millis(1000), [&] { return state().step == AiAlignmentStep::error; });
        EXPECT_EQ(state().step, AiAlignmentStep::error) << stateText();
        EXPECT_FALSE(state().busy);
        EXPECT_EQ(state().errorMessage,
                  QString("No alignment service address is set up in this app, so nothing was sent."));
        // Waits out the fade between steps before the button in the error view is looked for and
        // pressed.
        run(AiAlignmentScreen::kStepFade + Millis(100));
        ASSERT_TRUE(shown("ai_error_abandon"));
        press(find<QWidget>("ai_error_abandon"));
        run(Millis(3000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
    }
    EXPECT_NE(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr);
}

// A failed connection test says whether there was no service address to try or a service that did not answer.
struct ConnectionTestCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* what;
    std::optional<QString> address;  // none: the harness's, redirected to the local server
    bool healthy;
    const char* line;
};

// Adds the parameter through WithParamInterface, because the fixture already has the test base
// class and TestWithParam would bring in a second one.
class FailedConnectionTest : public LiveControllerTest, public ::testing::WithParamInterface<ConnectionTestCase> {};

TEST_P(FailedConnectionTest, SaysWhichFailureItWas) {
    const ConnectionTestCase& c = GetParam();
    useTheRoutesOwnController();
    const auto signedIn = adjustOptions;
    // Captures the case by value, so the hook does not depend on the reference it came from.
    adjustOptions = [signedIn, c](testing::AppHarnessOptions& options) {
        signedIn(options);
        if (c.address) options.backendBaseUrl = *c.address;
    };
    script.setHealthy(c.healthy);
    // Only for the harness's own address. Redirecting in the other cases would let the local
    // server answer and hide the failure being tested.
    if (!c.address) server.redirectAllRequests();
    open({400, 800}, AppLocale::english(), QVariant::fromValue(vias()));
    run(Millis(2000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
    ASSERT_NE(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr);
    press(find<QWidget>("ai_config_test_connection"));
    ASSERT_TRUE(runServed(Millis(35000), [&] { return shown("ai_config_test_failed"); }));
    EXPECT_EQ(find<QLabel>("ai_config_test_failed")->text(), QString(c.line));
}

// Shared by two cases: a service that reports itself unhealthy and an address where nothing
// answers must look the same to the user.
const char* const kUnreachable = "Couldn't reach the assistant. Check your internet and try again.";
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedConnectionTest,
    ::testing::Values(
        ConnectionTestCase{"NoAddress", QString(), true,
                           "No alignment service address is set up in this app, so there is nothing to reach."},
        ConnectionTestCase{"UnhealthyService", std::nullopt, false, kUnreachable},
        ConnectionTestCase{"NoServerAtTheAddress", QString("http://127.0.0.1:1"), true, kUnreachable}),
    [](const ::testing::TestParamInfo<ConnectionTestCase>& info) { return std::string(info.param.what); });

// A demo measures with a processor connected as without one, and writes nothing to it.
TEST_F(LiveControllerTest, ADemoMeasuresWithAProcessorConnectedAndLeavesItAlone) {
    // The demo's data has to be in the script before the demo is started.
    for (const char* purpose : {"set_a", "set_b", "set_c"})
        script.setDemoPayload(purpose, Script::demoPayload(purpose));
    openLive();
    connectSarvik();
    // Copies taken after connecting, so whatever connecting itself writes is already included and
    // any later difference must come from the demo.
    const std::vector<testing::SimulatedChannel> channels = processor->state().channels;
    const int master = processor->state().masterTenths;

    press(find<QWidget>("ai_config_demo"));
    // Waits for the view as well as the state, because the next step looks for a button inside
    // that view.
    ASSERT_TRUE(runServed(Millis(20000), [&] {
        return state().step == AiAlignmentStep::measuring && qobject_cast<MeasureStepView*>(screen->stepView());
    })) << stateText();
    afterTheStepFade();
    press(screen->stepView()->findChild<QWidget*>("ai_measure_start"));
    // Ends when a capture is possible or an error turns up; the next check tells the two apart.
    ASSERT_TRUE(runServed(Millis(20000), [&] { return state().canCapture() || state().errorMessage; })) << stateText();
    EXPECT_EQ(state().errorMessage, std::nullopt);
    // The sheet fades in, and its capture button is pressed only after that.
    run(MeasureStepView::kSheetFade + Millis(40));
    auto* view = qobject_cast<MeasureStepView*>(screen->stepView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->showsSheet());
    auto* capture = view->sheet()->findChild<QPushButton*>("ai_measure_capture");
    ASSERT_NE(capture, nullptr);
    press(capture);
    // A capture counts as finished once it is stored and the live phase has ended.
    ASSERT_TRUE(runServed(Millis(20000), [&] { return state().capturedCount() > 0 && !state().isLive; })) << stateText();

    // Compares every simulated channel with the copy, and the master volume below in whole tenths,
    // so the comparison is exact.
    EXPECT_EQ(processor->state().channels, channels);
    EXPECT_EQ(processor->state().masterTenths, master);
    EXPECT_EQ(screen->controller().tie(), ProcessorTie::connected);

    screen->controller().abandonSession();
    run(Millis(5000), [&] { return state().step == AiAlignmentStep::config; });
    app->navigator().pop();
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    run(Millis(10000), [&] { return leaving.isDone(); });
}

}  // namespace
}  // namespace quorvalen
