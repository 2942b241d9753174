/*
 * Drives the alignment screen on its real route, from pressing start in the configuration step to
 * what that start leads to. The first tests set the flow state by hand and read the start requests
 * the scripted controller recorded. The last two let the route build its own controller and answer
 * its requests from a local server, so the steps are reached by the flow itself. Time passes when
 * a test runs the clock, usually until a condition holds or a limit is reached. That makes the
 * order matter: server, script and plugins are set up before the route opens.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"
#include "screens/ai_alignment/widgets/prepare/prepare_processor_card.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/ai_alignment/screen/alignment_screen_controller.h"
#include "live_route_fixture.h"
#include "scripted_controller.h"
#include "services/account_erasure_client.h"
#include "services/auth_provider.h"
#include "support/alignment_service_script.h"
#include "support/fake_audio_loop.h"
#include "support/local_http_server.h"
#include "support/scripted_cloud_auth.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"
#include "utils/wav_codec.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {
namespace {

// The configuration step on the route, with the checks before a start and the prepare card.
class StartSequenceTest : public LiveRouteTest {
protected:
    // The state is pushed straight into the flow, so the step is reached without a service. The
    // 300 ms give the screen time to swap its step view before the cast. The cast yields null when
    // another step is showing, which the assertion reports.
    void openConfig(QVariant arguments = {}) {
        open({400, 800}, AppLocale::english(), std::move(arguments));
        AiAlignmentFlowState config;
        config.step = AiAlignmentStep::config;
        show(config);
        run(Millis(300));
        view = qobject_cast<ConfigStepView*>(screen->stepView());
        ASSERT_NE(view, nullptr);
    }

    // Taken from the screen at one moment. Once the flow moves to another step, ask stepView()
    // again instead of using this pointer.
    ConfigStepView* view = nullptr;
};

TEST_F(StartSequenceTest, OnlyTheInterfaceKindAsksForTheGains) {
    openConfig();
    // Completed before the first press, because this test goes through two starts in a row. The
    // next test leaves it open, since no start may happen there.
    controller->started.complete(Nothing{});
    // The desktop reads no phone volume: the sequence goes on to the gains.
    press(find<QWidget>("ai_config_start"));
    ASSERT_NE(inWindow("ai_interface_gains_check"), nullptr);
    EXPECT_TRUE(controller->starts.empty());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_interface_gains"));
    // The point (3, 3) lies in the corner of the layer, outside the dialog itself. The click
    // dismisses the question, and the checks below show that a dismissal counts as no.
    QTest::mouseClick(app->window().findChild<DialogLayer*>("app_dialog_layer"), Qt::LeftButton, {}, QPoint(3, 3));
    run(Millis(100));
    EXPECT_EQ(inWindow("ai_interface_gains_check"), nullptr);
    EXPECT_TRUE(controller->starts.empty());

    // The dismissed question left nothing behind: pressing start again asks again, and this time
    // the answer lets one request through.
    press(find<QWidget>("ai_config_start"));
    press(inWindow("ai_interface_gains_continue"));
    run(Millis(100));
    ASSERT_EQ(controller->starts.size(), 1u);
    EXPECT_EQ(controller->starts.back().engine, AlignmentEngineKind::interface);

    // With the sweep engine the same button goes straight to the controller. The count rising from
    // 1 to 2 without a dialog shows that the question depends on the engine and not on having been
    // answered before.
    press(find<QWidget>("ai_config_engine_sweep"));
    press(find<QWidget>("ai_config_start"));
    run(Millis(100));
    EXPECT_EQ(inWindow("ai_interface_gains_check"), nullptr);
    ASSERT_EQ(controller->starts.size(), 2u);
    EXPECT_EQ(controller->starts.back().engine, AlignmentEngineKind::sweep);
}

TEST_F(StartSequenceTest, StartNoLongerWantedAfterTheGainsStartsNothing) {
    openConfig();
    press(find<QWidget>("ai_config_start"));
    ASSERT_NE(inWindow("ai_interface_gains_check"), nullptr);
    // The flow leaves the configuration while the dialog is open.
    show(inSession(AiAlignmentStep::levelSetup));
    // The dialog outlives the step that opened it, so the answer arrives when the flow is already
    // at the level setup. The sequence therefore has to look at the step again after the question;
    // otherwise this press would start a second session over the running one.
    press(inWindow("ai_interface_gains_continue"));
    run(Millis(100));
    EXPECT_TRUE(controller->starts.empty());
}

TEST_F(StartSequenceTest, PrepareCardOfTheConfigurationZeroesUnderAHoldOnTheRoute) {
    // Three ways with two outputs each, 0 to 5, make the six channels that the progress text below
    // counts against.
    QList<AiViaConfig> vias = defaultViasFor(3);
    vias[0].channels = {0, 1};
    vias[1].channels = {2, 3};
    vias[2].channels = {4, 5};
    openConfig(QVariant::fromValue(vias));
    connectSarvik();
    PrepareProcessorCard* card = view->prepareCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->buttonLabel(), "Zero the channels");
    auto* scroll = find<QScrollArea>("ai_config_scroll");
    scroll->ensureWidgetVisible(card);
    settle();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_config_prepare"));

    press(find<QWidget>("ai_config_prepare_processor"));
    press(inWindow("ai_prep_confirm_zero"));
    // Stops halfway on purpose, at 3 of 6 confirmed, so that the back button is tried while
    // zeroing is under way. The card has a controller just while it works, hence the null check
    // before the dereference. The 120 s are a limit, not a fixed wait.
    run(Millis(120000), [&] { return card->prepController() && confirmedChannels(*card->prepController()) == 3; });
    ASSERT_NE(card->prepController(), nullptr);
    EXPECT_EQ(find<QPushButton>("ai_config_prepare_processor")->text(), "3 of 6 channels");
    Route* route = app->navigator().currentRoute();
    // True means the back press was consumed. The route staying the same shows that it was
    // swallowed by the hold and did not close the screen.
    EXPECT_TRUE(app->root().handleSystemBack());
    settle();
    EXPECT_EQ(app->navigator().currentRoute(), route);
    EXPECT_NE(app->navigator().routeNames().last(), "/");
    // The controller disappearing marks the end of the zeroing. The result has to be read from the
    // card afterwards, as there is no controller left to ask.
    run(Millis(120000), [&] { return !card->prepController(); });
    EXPECT_TRUE(card->isZeroed());
    EXPECT_EQ(app->navigator().currentRoute()->content(), screen.data());
    // Settled, the picture rests.
    run(ZeroingArt::kSettleTime + Millis(200));
    EXPECT_EQ(find<ZeroingArt>("ai_zeroing_art_image")->shownAsset(), ZeroingArt::kRest);
    scroll->ensureWidgetVisible(card);
    settle();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_config_prepared"));
}

// The route's own controller, signed in, over the alignment service played on the local server.
TEST_F(StartSequenceTest, TheRoutesOwnControllerStartsASessionOnTheService) {
    useTheRoutesOwnController();
    QList<AiViaConfig> vias = defaultViasFor(3);
    vias[0].channels = {0, 1};
    vias[1].channels = {2, 3};
    vias[2].channels = {4, 5};
    testing::LocalHttpServer server;
    // Comes before open(), so that the first request the route's controller makes already reaches
    // the local server.
    server.redirectAllRequests();
    testing::AlignmentServiceScript script(server);
    open({400, 800}, AppLocale::english(), QVariant::fromValue(vias));
    connectSarvik();
    // Nobody pushes a state here: the real flow arrives at the configuration in its own time, so
    // the test waits up to 2 s for the view.
    run(Millis(2000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
    view = qobject_cast<ConfigStepView*>(screen->stepView());
    ASSERT_NE(view, nullptr) << "the configuration step of the real flow";

    press(find<QWidget>("ai_config_start"));
    if (QWidget* gains = inWindow("ai_interface_gains_continue")) press(gains);
    // Two things have to advance by turns: the exchange with the local server and the
    // application's own clock. Each round waits briefly for the server and then runs 100 ms, so
    // 200 rounds bound the loop at 20 s of application time. Waiting for just one of them would
    // leave the other standing still.
    for (int i = 0; i < 200 && script.createdSessionIds().isEmpty(); ++i) {
        testing::LocalHttpServer::waitFor([&] { return !script.createdSessionIds().isEmpty(); }, 20);
        run(Millis(100));
    }
    // Compares the whole list, so a second session created by the same press would fail here too.
    ASSERT_EQ(script.createdSessionIds(), QStringList{"s-1"});
    const auto created = server.requestsTo("/v1/sessions");
    ASSERT_FALSE(created.isEmpty());
    // The signed-in user's token has to travel with the request that creates the session.
    EXPECT_EQ(created.first().headers.value("Authorization"), "Bearer token-of-uid-1");
    run(Millis(3000), [&] { return !qobject_cast<ConfigStepView*>(screen->stepView()); });
    EXPECT_EQ(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr) << "the session left the configuration";
    run(Millis(4000));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_live_session_started"));
    // The session's exchanges with the processor end before the application goes.
    app->navigator().pop();
    // Disconnecting finishes later, so its result is kept and the clock is run until it is done,
    // for 10 s at most.
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    run(Millis(10000), [&] { return leaving.isDone(); });
    run(Millis(2000));
}

// A demo started from the configuration, measured round by round through the measuring view and the
// live sheet of the route's own controller, until the service concludes the session.
TEST_F(StartSequenceTest, ADemoOfTheRoutesOwnControllerIsMeasuredUntilTheSystemIsAligned) {
    useTheRoutesOwnController();
    std::unique_ptr<testing::FakeAudioLoop> loop;
    QTemporaryDir folder;
    // Stored now and called while the route opens, because the loop needs the scheduler of an app
    // that does not exist yet. The loop and the folder are declared outside the hook, so that the
    // fakes and the noise file last for the whole test.
    addPlugins = [&] {
        loop = std::make_unique<testing::FakeAudioLoop>(app->scheduler());
        // 4800 samples at 48000 per second give a tenth of a second at a constant level of 0.1,
        // enough for a playable asset.
        const std::vector<float> noise(4800, 0.1f);
        loop->state->assets["assets/audio/pink_noise.wav"] = *writeTempWav(*buildWavBytes(48000, noise), "noise.wav", folder.path());
        app->plugins().audioPlayer = loop->players();
        app->plugins().audioRecorder = loop->recorders();
    };
    testing::LocalHttpServer server;
    server.redirectAllRequests();
    testing::AlignmentServiceScript script(server);
    for (const char* purpose : {"set_a", "set_b", "set_c"})
        script.setDemoPayload(purpose, testing::AlignmentServiceScript::demoPayload(purpose));
    using Script = testing::AlignmentServiceScript;
    const auto request = [](const char* purpose, const char* interruptId) {
        return Script::view("s-1", "aguardando_medicao", 1,
                            Script::interrupt(interruptId, "measurement_request", 1, {{"purpose", purpose}}));
    };
    // Views are served in this order: two further rounds, then the conclusion. Together with the
    // round that is open when measuring begins, that makes the three submissions counted at the
    // end.
    script.scriptViews("s-1", {request("set_b", "m-1"), request("set_c", "m-2"), Script::view("s-1", "concluida", 4)});

    open({400, 800}, AppLocale::english());
    run(Millis(2000), [&] { return qobject_cast<ConfigStepView*>(screen->stepView()); });
    ASSERT_NE(qobject_cast<ConfigStepView*>(screen->stepView()), nullptr);
    press(find<QWidget>("ai_config_demo"));
    // Reads the state anew at each call, so it can serve inside the wait conditions.
    const auto step = [&] { return screen->controller().state().step; };
    ASSERT_TRUE(runServed(Millis(20000), [&] { return step() == AiAlignmentStep::measuring; }))
        << static_cast<int>(step());
    EXPECT_EQ(script.createdSessionIds(), QStringList{"s-1"});
    EXPECT_TRUE(shown("ai_demo_badge"));

    int captures = 0;
    bool shot = false;
    // Each pass makes one capture. The limit of 40 lies well above the ten needed, and ends the
    // test if the flow stops progressing.
    for (int i = 0; i < 40 && step() != AiAlignmentStep::completed; ++i) {
        // The state can say measuring before the screen has swapped in the measuring view, so both
        // are awaited. Completion ends the wait as well, since the last capture leads there.
        ASSERT_TRUE(runServed(Millis(20000), [&] {
            return step() == AiAlignmentStep::completed ||
                   (step() == AiAlignmentStep::measuring && qobject_cast<MeasureStepView*>(screen->stepView()));
        }));
        if (step() == AiAlignmentStep::completed) break;
        auto* view = qobject_cast<MeasureStepView*>(screen->stepView());
        afterTheStepFade();
        auto* card = view->findChild<QWidget*>("ai_measure_card");
        EXPECT_GE(card->height(), card->heightForWidth(card->width())) << "three chips and the instruction wrap at 400 px";
        if (!shot) EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_demo_measuring"));
        QWidget* start = view->findChild<QWidget*>("ai_measure_start");
        ASSERT_NE(start, nullptr) << "Measure, not Next, while the round is open";
        press(start);
        // Pressing start opens the live sheet, but a capture is possible only once the state
        // allows it. Pressing the capture button earlier would meet a disabled button.
        ASSERT_TRUE(runServed(Millis(20000), [&] { return screen->controller().state().canCapture(); }));
        run(MeasureStepView::kSheetFade + Millis(40));
        ASSERT_TRUE(view->showsSheet());
        if (!shot) EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_demo_live"));
        shot = true;
        auto* capture = view->sheet()->findChild<QPushButton*>("ai_measure_capture");
        ASSERT_NE(capture, nullptr);
        ASSERT_TRUE(capture->isEnabled());
        // Remembered before the press, so that the wait below can tell this capture from those
        // before it.
        const int before = screen->controller().state().capturedCount();
        press(capture);
        // A capture ends in one of two ways. Within a round the count rises and the live phase
        // stops; the capture that completes a round may take the flow out of measuring, and then
        // the count is no longer a guide.
        ASSERT_TRUE(runServed(Millis(20000), [&] {
            const AiAlignmentFlowState& s = screen->controller().state();
            return s.step != AiAlignmentStep::measuring || (s.capturedCount() > before && !s.isLive);
        }));
        captures += 1;
    }
    ASSERT_EQ(step(), AiAlignmentStep::completed);
    // Ten captures over three rounds, while the service receives one body per round: captures are
    // gathered and sent together.
    EXPECT_EQ(captures, 3 + 3 + 4);
    EXPECT_EQ(script.bodiesOf("s-1", "measurements").size(), 3);
    run(AiAlignmentScreen::kStepFade + Millis(800));
    auto* title = find<QLabel>("ai_end_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "System aligned!");
    EXPECT_TRUE(shown("ai_end_title"));
    EXPECT_FALSE(shown("ai_open_working_volume")) << "not in a demo";
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_demo_aligned"));
    app->navigator().pop();
    run(Millis(2000));
}

}  // namespace
}  // namespace quorvalen
