/*
 * Runs the alignment screen inside a complete app with a scripted controller behind it. The tests
 * open the screen by its route, push flow states with show and find widgets by name; clicks are
 * checked through the counters and call lists the controller keeps. Some answers, such as the
 * processor tie, the busy text or an owed zeroing, live on the controller and not in the state.
 * Time moves just when a test advances the scheduler, so animations and connections need an
 * explicit advance before their result can be checked. ProcessorActivity and ProcessorConnection
 * are shared instances, so tests that connect a processor also disconnect it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "navigation/navigator.h"
#include "navigation/orientation_lock.h"
#include "navigation/route.h"
#include "providers/app_services.h"
#include "rta_app.h"
#include "screens/ai_alignment/screen/ai_alignment_screen.h"
#include "screens/ai_alignment/screen/error_view.h"
#include "screens/ai_alignment/screen/leaving_view.h"
#include "screens/ai_alignment/screen/phase_header.h"
#include "screens/ai_alignment/screen/processor_hold.h"
#include "screens/ai_alignment/screen/thinking_view.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/client_input_source_return.h"
#include "screens/ai_alignment/widgets/level_setup/level_setup_view.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"
#include "screens/ai_alignment/widgets/working_volume_view.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/processor_activity.h"
#include "theme/quorvalen_theme.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/screenshots.h"
#include "screens/ai_alignment/widgets/measure/live_signals.h"
#include "scripted_controller.h"

namespace quorvalen {
namespace {

TEST_F(AlignmentScreenTest, RouteMakesTheControllerStartsItAndDisposesItWhenPopped) {
    open();
    EXPECT_EQ(controller->inits, 1);
    EXPECT_TRUE(OrientationLock::isOpenFor(screen));
    // Loading: a spinner, no phase header, no session actions.
    EXPECT_TRUE(shown("ai_loading"));
    EXPECT_FALSE(shown("ai_phase_header"));
    EXPECT_FALSE(shown("ai_demo_badge"));
    EXPECT_FALSE(shown("ai_abandon_session"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_loading"));

    // Kept before the pop so the orientation lock can still be asked about this screen by its
    // address; the pointer must not be dereferenced after that.
    const AiAlignmentScreen* gone = screen;
    ASSERT_TRUE(app->navigator().pop());
    app->scheduler().advance(Millis(1000));
    // Qt holds back deleteLater until control returns to an event loop, and a test body has none
    // running. Sending these events by hand makes the deletion, and with it the disposal, happen
    // before the count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(*disposals, 1);
    EXPECT_FALSE(OrientationLock::isOpenFor(gone));
}

TEST_F(AlignmentScreenTest, AppBarActionsFollowTheDemoAndTheSession) {
    open();
    // The badge and the end button are separate expectations because they do not follow each
    // other: a demo without a session has the badge but nothing to end.
    struct Case {
        const char* name;
        AiAlignmentFlowState state;
        bool demo;
        bool endSession;
    };
    AiAlignmentFlowState demo = inSession(AiAlignmentStep::measuring);
    demo.isDemo = true;
    AiAlignmentFlowState leaving = inSession(AiAlignmentStep::measuring);
    leaving.isLeaving = true;
    AiAlignmentFlowState configDemo;
    configDemo.step = AiAlignmentStep::config;
    configDemo.isDemo = true;
    // The end button needs an open session that is neither being left nor over. The last four
    // cases do hold a session, so its mere presence is not enough; the status decides.
    const Case cases[] = {
        {"no session", AiAlignmentFlowState{}, false, false},
        {"open session", inSession(AiAlignmentStep::measuring), false, true},
        {"demo session", demo, true, true},
        {"demo without session", configDemo, true, false},
        {"leaving", leaving, false, false},
        {"completed", inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted), false, false},
        {"rejected", inSession(AiAlignmentStep::terminated, 2, AlignmentSessionView::kRejected), false, false},
        {"ended", inSession(AiAlignmentStep::terminated, 2, AlignmentSessionView::kEndedWithoutApproval), false, false},
        {"abandoned", inSession(AiAlignmentStep::terminated, 2, AlignmentSessionView::kAbandoned), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.state);
        EXPECT_EQ(shown("ai_demo_badge"), c.demo);
        EXPECT_EQ(shown("ai_abandon_session"), c.endSession);
    }
    // The loop ended on an abandoned session, so a state with both actions is shown again before
    // their texts are read and the button is clicked.
    show(demo);
    EXPECT_EQ(find<QLabel>("ai_demo_badge")->text(), "DEMO");
    EXPECT_EQ(find<QToolButton>("ai_abandon_session")->toolTip(), "End session");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_demo_measuring"));
    QTest::mouseClick(find<QToolButton>("ai_abandon_session"), Qt::LeftButton);
    EXPECT_EQ(controller->abandons, 1);
}

TEST_F(AlignmentScreenTest, StepAreaShowsTheFrameViewsAndTheHold) {
    open();
    show(inSession(AiAlignmentStep::submitting, 1));
    ASSERT_TRUE(shown("ai_thinking"));
    EXPECT_EQ(find<ThinkingView>("ai_thinking")->title(), "Analyzing your measurements…");
    EXPECT_TRUE(shown("ai_phase_header"));
    EXPECT_EQ(find<PhaseHeader>("ai_phase_header")->label(), "Measurements");
    // Lets the entrance finish, so the screenshot does not catch the view half faded.
    afterTheStepFade();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_thinking"));
    // The same step again keeps its view and its ticking.
    QPointer<QWidget> thinking = find<QWidget>("ai_thinking");
    // Comparing the widget itself shows that the view was kept and not replaced by an equal one,
    // which would restart its ticking.
    show(inSession(AiAlignmentStep::submitting, 1));
    EXPECT_EQ(find<QWidget>("ai_thinking"), thinking.data());

    AiAlignmentFlowState demo = inSession(AiAlignmentStep::submitting, 1);
    demo.isDemo = true;
    // Passing through the proposal step makes the next state a change of step, so the demo title
    // comes from a newly built thinking view.
    show(inSession(AiAlignmentStep::proposal, 1));
    show(demo);
    EXPECT_EQ(find<ThinkingView>("ai_thinking")->title(), "Setting up the demo…");

    // A lost processor holds the step; "Continue" after it came back resumes.
    controller->processorTie = ProcessorTie::lost;
    // The tie is not part of the flow state, so a state has to be shown again for the screen to
    // ask the controller about it. The same holds for the two changes of tie below.
    show(inSession(AiAlignmentStep::measuring, 1));
    ASSERT_TRUE(shown("ai_processor_lost"));
    EXPECT_TRUE(shown("ai_processor_connect"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_processor_lost"));
    controller->processorTie = ProcessorTie::resuming;
    show(inSession(AiAlignmentStep::measuring, 1));
    ASSERT_TRUE(shown("ai_processor_back"));
    QTest::mouseClick(find<QWidget>("ai_processor_resume"), Qt::LeftButton);
    EXPECT_EQ(controller->resumes, 1);
    controller->processorTie = ProcessorTie::connected;
    show(inSession(AiAlignmentStep::measuring, 1));
    EXPECT_FALSE(find<ProcessorHold>("ai_processor_hold")->isHolding());

    // Leaving replaces the step and takes no input.
    AiAlignmentFlowState leaving = inSession(AiAlignmentStep::measuring, 1);
    leaving.isLeaving = true;
    show(leaving);
    ASSERT_TRUE(shown("ai_leaving"));
    // Disabling the hold that contains the step is what keeps clicks away while the session is
    // being left.
    EXPECT_FALSE(find<ProcessorHold>("ai_processor_hold")->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_leaving"));

    show(inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted));
    EXPECT_TRUE(shown("ai_completed"));
    show(inSession(AiAlignmentStep::terminated, 2, AlignmentSessionView::kRejected));
    ASSERT_TRUE(shown("ai_terminated"));
    // Starting again from the end view also goes through abandonSession, so this is the first of
    // the two abandons counted in this test.
    QTest::mouseClick(find<QWidget>("ai_end_restart"), Qt::LeftButton);
    EXPECT_EQ(controller->abandons, 1);

    AiAlignmentFlowState failed = AiAlignmentFlowState{}.restartedAt(AiAlignmentStep::error, QString("No answer"));
    show(failed);
    ASSERT_TRUE(shown("ai_error"));
    // The hold was disabled for leaving; it has to be enabled again, or neither button of the
    // error view would take a click.
    EXPECT_TRUE(find<ProcessorHold>("ai_processor_hold")->isEnabled());
    QTest::mouseClick(find<QWidget>("ai_error_retry"), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("ai_error_abandon"), Qt::LeftButton);
    EXPECT_EQ(controller->resyncs, 1);
    // A running total: one from the end view and one from the error view.
    EXPECT_EQ(controller->abandons, 2);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_error"));
}

TEST_F(AlignmentScreenTest, UnconfirmedZeroingHoldsTheLevelSetupUntilPreparedAgain) {
    open();
    AiAlignmentFlowState level = inSession(AiAlignmentStep::levelSetup, 1);
    // 4 zeroed and 2 unconfirmed make the "2 of 6" in the first case.
    level.prepZeroedChannels = 4;
    level.prepUnconfirmedChannels = 2;
    controller->processorTie = ProcessorTie::connected;
    controller->zeroingOwed = true;
    struct Case {
        const char* name;
        std::optional<MasterNotAtMinimum> master;
        const char* text;
    };
    // The channel counts stay at 4 and 2 in each case, so the other two texts show that a problem
    // with the master takes precedence over the channels.
    const Case cases[] = {
        {"channels", std::nullopt, "2 of 6 channels did not confirm zeroing"},
        {"master unread", MasterNotAtMinimum::unread, "Could not read the processor volume"},
        {"master unconfirmed", MasterNotAtMinimum::unconfirmed, "The processor volume did not confirm its minimum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->master = c.master;
        show(level);
        ASSERT_TRUE(shown("ai_zeroing_unconfirmed"));
        EXPECT_EQ(find<ProcessorHoldCard>("ai_zeroing_unconfirmed")->text(), c.text);
    }
    // Without the master's problem the card falls back to the channel count, which is what the
    // screenshot should show.
    controller->master.reset();
    show(level);
    afterTheStepFade();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_zeroing_unconfirmed"));
    QTest::mouseClick(find<QWidget>("ai_prepare_again"), Qt::LeftButton);
    EXPECT_EQ(controller->levelRestarts, 1);

    // A lost processor shows the connect card, never the zeroing one.
    controller->processorTie = ProcessorTie::lost;
    // The zeroing is still owed here. With no processor it could not be repeated, so connecting
    // comes first.
    show(level);
    EXPECT_TRUE(shown("ai_processor_lost"));
    EXPECT_FALSE(shown("ai_zeroing_unconfirmed"));
    controller->processorTie = ProcessorTie::connected;
    controller->zeroingOwed = false;
    show(level);
    EXPECT_FALSE(find<ProcessorHold>("ai_processor_hold")->isHolding());
}

TEST_F(AlignmentScreenTest, ProcessorNoteShowsOutsideLevelSetupAndMeasuring) {
    open();
    controller->note = "The processor did not confirm the mute.";
    // One note is used for all steps, so a hidden banner comes from the step and not from a
    // missing text.
    const std::pair<AiAlignmentStep, bool> cases[] = {
        {AiAlignmentStep::config, true},       {AiAlignmentStep::proposal, true},
        {AiAlignmentStep::levelSetup, false},  {AiAlignmentStep::measuring, false},
        {AiAlignmentStep::verdict, true},
    };
    for (const auto& [step, expected] : cases) {
        SCOPED_TRACE(int(step));
        show(inSession(step, 2));
        EXPECT_EQ(shown("ai_processor_note_banner"), expected);
    }
    // The loop left the verdict on screen; going to the proposal builds the banner for the checks
    // of text and tone.
    show(inSession(AiAlignmentStep::proposal, 2));
    EXPECT_EQ(find<InfoChip>("ai_processor_note_banner")->text(), controller->note);
    EXPECT_EQ(find<InfoChip>("ai_processor_note_banner")->tone(), InfoChipTone::warning);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_note"));
    controller->note.clear();
    show(inSession(AiAlignmentStep::proposal, 2));
    EXPECT_FALSE(shown("ai_processor_note_banner"));
}

TEST_F(AlignmentScreenTest, RouteWaysAreKeptUntilTheFirstSession) {
    const QList<AiViaConfig> vias{AiViaConfig{}};
    // The ways travel as the route's argument, wrapped in a QVariant; the screen has to unpack the
    // same list type.
    open({400, 800}, AppLocale::english(), QVariant::fromValue(vias));
    ASSERT_TRUE(screen->initialVias().has_value());
    EXPECT_EQ(screen->initialVias()->size(), 1);
    // The first state that holds a session uses them up, so the route's ways no longer count
    // afterwards.
    show(inSession(AiAlignmentStep::measuring));
    EXPECT_FALSE(screen->initialVias().has_value());
}

// "System aligned!" says whether the final inversion stayed or was undone; an error that trying again
// cannot mend (gains sent in a session that keeps them) offers only the end.
TEST_F(AlignmentScreenTest, TheEndSaysWhatTheFinalInversionDidAndAnErrorThatCannotBeMendedOffersNoRetry) {
    open();
    controller->invertedLabels = "Woofer";
    struct Case {
        const char* name;
        std::optional<bool> result;
        QString text;
    };
    // The result has three values: empty means no inversion to report, true that it stayed, false
    // that it was undone. Treating empty as false would claim an undoing that never took place.
    for (const Case& c : {Case{"no inversion", std::nullopt, ""}, Case{"kept", true, "Woofer: inverted ✓"},
                          Case{"undone", false, "Undone"}}) {
        SCOPED_TRACE(c.name);
        controller->inversionResult = c.result;
        // Leaving the end step between cases makes the end view be built again with the new
        // result.
        show(inSession(AiAlignmentStep::submitting, 4));
        show(inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted));
        // The previous end view may still wait for its deferred deletion, and a lookup by name
        // could find its sign instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(shown("ai_completed"));
        auto* sign = find<FinalInversionSign>("ai_final_inversion_result");
        if (!c.result) {
            EXPECT_EQ(sign, nullptr);
            continue;
        }
        ASSERT_NE(sign, nullptr);
        EXPECT_TRUE(shown("ai_final_inversion_result"));
        EXPECT_EQ(sign->text(), c.text);
    }

    for (bool keptGainsRefused : {false, true}) {
        SCOPED_TRACE(keptGainsRefused ? "gains while keeping them" : "another error");
        controller->gainsWhileKeeping = keptGainsRefused;
        show(inSession(AiAlignmentStep::submitting, 1));
        // Both runs show the same state and message, so the flag on the controller is what decides
        // whether the retry is offered.
        AiAlignmentFlowState failed = inSession(AiAlignmentStep::error, 1);
        failed.errorMessage = "No gain was written.";
        show(failed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(shown("ai_error"));
        EXPECT_EQ(shown("ai_error_retry"), !keptGainsRefused);
        EXPECT_TRUE(shown("ai_error_abandon"));
    }
}

// The end view's give-back button follows the connection: none while the processor is away, the new
// controller once it is back, never the controller that went.
TEST_F(AlignmentScreenTest, TheClientInputSourceButtonFollowsTheConnectedProcessor) {
    open();
    // Lives on the test's stack while the connection is a shared instance, which is why the test
    // disconnects and advances the time before it returns.
    testing::SimulatedProcessor sarvik(app->scheduler(), ProcessorProfile::sarvik());
    sarvik.setState(testing::SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    central->addProcessor("22:22", sarvik);
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::instance();
    // The connection announces itself before clientDevice is set, so the lambda hands over the
    // controller first and then emits changed once more, letting the screen read the new device.
    // The order of those two lines matters.
    const auto connectAndShow = [&] {
        auto connected = slotOf(connection->connect({"22:22", "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
        app->scheduler().advance(Millis(20000));
        settle();
        controller->clientDevice = connection->controller();
        emit connection->changed();
        settle();
    };
    controller->clientSource = InputSource::optical;
    connectAndShow();
    ASSERT_NE(connection->controller(), nullptr);
    show(inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted));
    auto* give = find<ClientInputSourceReturn>("ai_client_input_source_return");
    ASSERT_NE(give, nullptr);
    // Holding a shared pointer keeps the first controller alive. Were it freed, a new controller
    // could get the same address and the comparison after reconnecting would prove nothing.
    const std::shared_ptr<DeviceControlController> first = connection->controller();
    EXPECT_EQ(give->device(), first);

    // Cleared before disconnecting, so the news of the disconnection already finds no device.
    controller->clientDevice = nullptr;
    auto gone = slotOf(connection->disconnect());
    app->scheduler().advance(Millis(5000));
    settle();
    EXPECT_EQ(give->device(), nullptr);
    EXPECT_FALSE(give->button()->isEnabled());

    connectAndShow();
    ASSERT_NE(connection->controller(), nullptr);
    // Confirms that reconnecting really made another controller; otherwise the button could pass
    // the check below while still holding the old one.
    ASSERT_NE(connection->controller(), first);
    EXPECT_EQ(find<ClientInputSourceReturn>("ai_client_input_source_return"), give) << "the same end view";
    EXPECT_EQ(give->device(), connection->controller());
    auto leaving = slotOf(connection->disconnect());
    app->scheduler().advance(Millis(5000));
}

TEST_F(AlignmentScreenTest, AutomationFollowsTheProcessorConnection) {
    open();
    testing::SimulatedProcessor sarvik(app->scheduler(), ProcessorProfile::sarvik());
    sarvik.setState(testing::SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    central->addProcessor("22:22", sarvik);
    // No automation may exist before a processor is connected, although the screen is already
    // open.
    EXPECT_FALSE(controller->hasAutomation());
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::instance();
    ASSERT_NE(connection, nullptr);
    auto connected = slotOf(connection->connect({"22:22", "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
    app->scheduler().advance(Millis(20000));
    ASSERT_NE(connection->controller(), nullptr);
    ASSERT_NE(controller->automation, nullptr);
    // Comparing the controllers ties the automation to this very connection and not just to some
    // processor.
    EXPECT_EQ(controller->automation->controller(), connection->controller());
    // Further news of the same processor builds no new automation.
    const int changes = controller->automationChanges;
    // Emitted by hand, with the controller unchanged. Building another automation here would pull
    // the current one away from work in progress.
    emit connection->changed();
    EXPECT_EQ(controller->automationChanges, changes);

    auto gone = slotOf(connection->disconnect());
    app->scheduler().advance(Millis(5000));
    EXPECT_EQ(connection->controller(), nullptr);
    // Left in place, the automation would go on pointing at a processor that is no longer
    // connected.
    EXPECT_EQ(controller->automation, nullptr);
}

TEST_F(AlignmentScreenTest, WaitForAnEarlierGiveBackOffersTheWayOut) {
    open();
    ProcessorActivity& activity = ProcessorActivity::instance();
    // The wait is for an earlier give-back, so it happens with no session open; the empty state
    // shown next reflects that.
    controller->waiting = true;
    show(AiAlignmentFlowState{});
    ASSERT_NE(activity.wayOut(), nullptr);
    EXPECT_EQ(activity.wayOut()->label, "Leave this screen");
    EXPECT_TRUE(screen->offersWayOut());
    // During that wait back is allowed, even with a busy text.
    controller->busyText = "Finishing giving the previous settings back to the processor…";
    // Takes the way out as the notice would. The route then needs time to leave, and the deferred
    // deletion has to be sent before the screen is really gone.
    activity.wayOut()->onTake();
    app->scheduler().advance(Millis(1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(app->navigator().routeNames().last(), "/");
    // Gone with the screen, its way out is taken back.
    EXPECT_EQ(activity.wayOut(), nullptr);
}

TEST_F(AlignmentScreenTest, WayOutOfAnotherStaysAndTheOwnGoesWhenTheWaitEnds) {
    open();
    ProcessorActivity& activity = ProcessorActivity::instance();
    auto other = std::make_shared<const ProcessorActivityWayOut>(ProcessorActivityWayOut{"Other", [] {}, std::nullopt});
    // Puts a way out in the slot before the screen has one to offer, as another part of the app
    // might.
    activity.setWayOut(other);
    controller->waiting = true;
    show(AiAlignmentFlowState{});
    // The pointer is compared, not the label, so a replaced way out with equal texts would fail as
    // well.
    EXPECT_EQ(activity.wayOut(), other);
    EXPECT_FALSE(screen->offersWayOut());
    controller->waiting = false;
    show(AiAlignmentFlowState{});
    // The end of the wait must take back just what the screen itself set; clearing the slot
    // regardless would remove the other's way out.
    EXPECT_EQ(activity.wayOut(), other);

    // With the slot empty, the same wait now lets the screen set its own and remove it afterwards.
    activity.setWayOut(nullptr);
    controller->waiting = true;
    show(AiAlignmentFlowState{});
    EXPECT_TRUE(screen->offersWayOut());
    controller->waiting = false;
    show(AiAlignmentFlowState{});
    EXPECT_EQ(activity.wayOut(), nullptr);
    EXPECT_FALSE(screen->offersWayOut());
}

TEST_F(AlignmentScreenTest, BackWaitsWhileTheAutomationWrites) {
    open();
    ProcessorActivity& activity = ProcessorActivity::instance();
    show(inSession(AiAlignmentStep::measuring));
    // No state is shown after this, so the screen has to ask for the busy text at the moment back
    // is pressed.
    controller->busyText = "Writing the processor…";
    const int explained = activity.explanations();
    // Returns true although the screen stays: the press was handled by explaining the wait. A
    // false here would let the system act on it, too.
    EXPECT_TRUE(app->root().handleSystemBack());
    settle();
    EXPECT_EQ(app->navigator().currentRoute()->content(), screen.data());
    EXPECT_EQ(activity.explanations(), explained + 1);

    // An empty text lets the same press through, with no further explanation counted.
    controller->busyText.reset();
    EXPECT_TRUE(app->root().handleSystemBack());
    app->scheduler().advance(Millis(1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(app->navigator().routeNames().last(), "/");
    EXPECT_EQ(activity.explanations(), explained + 1);
}

TEST_F(AlignmentScreenTest, LifecycleReachesTheController) {
    open();
    // The numbers are running totals after each state. Detached counts as another pause, inactive
    // changes nothing, and resumed is the single one that raises the resumes.
    const std::tuple<AppLifecycleState, int, int> cases[] = {
        {AppLifecycleState::paused, 1, 0},
        {AppLifecycleState::detached, 2, 0},
        {AppLifecycleState::inactive, 2, 0},
        {AppLifecycleState::resumed, 2, 1},
    };
    for (const auto& [state, pauses, resumes] : cases) {
        screen->handleLifecycle(state);
        EXPECT_EQ(controller->pauses, pauses);
        EXPECT_EQ(controller->appResumes, resumes);
    }
}

TEST_F(AlignmentScreenTest, StepChangeFadesInAndLandscapeKeepsTheRightEdgeFree) {
    // Wider than high, so the screen lays itself out for landscape.
    open({800, 400});
    auto* hold = find<ProcessorHold>("ai_processor_hold");
    QWidget* area = find<QWidget>("ai_step_area");
    AiAlignmentFlowState config;
    config.step = AiAlignmentStep::config;
    show(config);
    app->scheduler().advance(Millis(300));
    settle();
    // The configuration step takes the whole width even in landscape, so the free strip checked
    // below depends on the step as well as on the orientation.
    EXPECT_EQ(hold->width(), area->width());
    EXPECT_EQ(hold->graphicsEffect(), nullptr);

    show(inSession(AiAlignmentStep::submitting, 1));
    // During the entrance the hold carries a graphics effect and sits lower than its place; both
    // have to be gone at the end, since an effect left behind would keep every repaint going
    // through it.
    ASSERT_NE(hold->graphicsEffect(), nullptr);
    app->scheduler().advance(Millis(100));
    EXPECT_GT(hold->y(), 0);
    // 100 ms and 200 ms make the 300 ms after which the entrance has to be over.
    app->scheduler().advance(Millis(200));
    settle();
    EXPECT_EQ(hold->graphicsEffect(), nullptr);
    EXPECT_EQ(hold->y(), 0);
    EXPECT_EQ(hold->width(), area->width() - AiAlignmentScreen::kLandscapeFreeRight);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_thinking_landscape"));

    // Portrait gives the whole width to every step.
    app->window().resize(400, 800);
    settle();
    EXPECT_EQ(hold->width(), area->width());
}

TEST_F(AlignmentScreenTest, TitleInEachLanguage) {
    const std::pair<AppLocale, const char*> cases[] = {
        {AppLocale::english(), "Assisted Alignment"},
        {AppLocale::spanish(), "Alineación asistida"},
        {AppLocale::brazilianPortuguese(), "Alinhamento assistido"},
    };
    // The language is fixed when the app is opened, so each turn needs an app of its own.
    for (const auto& [locale, title] : cases) {
        open({400, 800}, locale);
        bool found = false;
        // The title is looked for by its text among all labels; fromUtf8 keeps the accented
        // letters of the Spanish title intact.
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(title)) found = true;
        EXPECT_TRUE(found) << title;
        if (locale.languageCode == "pt") {
            show(inSession(AiAlignmentStep::submitting, 1));
            afterTheStepFade();
            EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_thinking_pt"));
        }
        // Ends this app before the next one opens, and clears the controller with it so that
        // nothing reads it in between.
        app.reset();
        controller = nullptr;
    }
}


TEST_F(AlignmentScreenTest, LevelAndMeasuringStepsShowTheirViewsAndRunTheControllerActions) {
    open();
    AiAlignmentFlowState level = inSession(AiAlignmentStep::levelSetup);
    level.vias = {AiViaConfig{"v0", "woofer", {}, {0}}};
    // -30.0 lies inside the window for one way, so the confirm button takes the click. Qt gives no
    // click to a disabled button, so the recorded action also shows that it was enabled.
    level.levelReading = LevelSetupReading{-30.0, std::nullopt, false};
    controller->readings.levelWindow = LevelSetupWindow::forViaCount(1);
    show(level);
    auto* setup = qobject_cast<LevelSetupView*>(screen->stepView());
    ASSERT_NE(setup, nullptr);
    QTest::mouseClick(setup->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(setup->skipButton(), Qt::LeftButton);

    // -50.0 falls outside the same window: the view stays and its button is disabled.
    level.levelReading = LevelSetupReading{-50.0, std::nullopt, false};
    show(level);
    EXPECT_EQ(screen->stepView(), setup) << "a new reading updates the same view";
    EXPECT_FALSE(setup->confirmButton()->isEnabled());

    level.isRedoingLevel = true;
    show(level);
    EXPECT_NE(qobject_cast<LevelRedoView*>(screen->stepView()), nullptr) << "the redo replaces the level setup";
    // The redo flag is still set, so this also shows that setting the loopback gain goes before
    // the redo.
    level.isSettingLoopbackGain = true;
    show(level);
    auto* loopback = qobject_cast<LoopbackGainView*>(screen->stepView());
    ASSERT_NE(loopback, nullptr);
    QTest::mouseClick(loopback->findChild<QPushButton*>("ai_loopback_skip"), Qt::LeftButton);

    AiAlignmentFlowState measuring = inSession(AiAlignmentStep::measuring);
    measuring.vias = level.vias;
    // The button to raise the volume is an offer of the controller, not of the state; without it
    // the lookup in the sheet would find nothing to click.
    controller->readings.offersWeakViaRaise = true;
    show(measuring);
    auto* measure = qobject_cast<MeasureStepView*>(screen->stepView());
    ASSERT_NE(measure, nullptr);
    QTest::mouseClick(measure->findChild<QPushButton*>("ai_measure_start"), Qt::LeftButton);
    // The live capture opens the sheet over the same measuring view, which is why the view is
    // compared again below.
    measuring.capture = CaptureProgress::plain(CapturePhase::live);
    measuring.isLive = true;
    show(measuring);
    EXPECT_EQ(screen->stepView(), measure);
    ASSERT_TRUE(measure->showsSheet());
    QTest::mouseClick(measure->sheet()->findChild<QPushButton*>("ai_raise_volume_for_weak_via"), Qt::LeftButton);
    QTest::mouseClick(measure->sheet()->findChild<QPushButton*>("ai_measure_stop"), Qt::LeftButton);

    using A = AlignmentStepAction;
    // One entry for each of the six clicks, in their order; a click wired to two actions or to
    // none would show up here.
    EXPECT_EQ(controller->actions, (std::vector<A>{A::confirmLevelSetup, A::skipLevelSetup, A::leaveLoopbackGain,
                                                   A::startLiveMeasurement, A::raiseVolumeForWeakVia,
                                                   A::stopLiveMeasurement}));
}

// A session at a step with a pending question of the service.
AiAlignmentFlowState askedAt(AiAlignmentStep step, PendingInterrupt interrupt) {
    // A question without a stage, like the refusals below, is put at stage 4. The stage is read
    // before the interrupt is moved into the session.
    AiAlignmentFlowState state = inSession(step, interrupt.stage.value_or(4));
    state.session->pendingInterrupt = std::move(interrupt);
    return state;
}

TEST_F(AlignmentScreenTest, AnswerStepsShowTheirViewsAndAnswerThroughTheController) {
    open({400, 900});
    PendingInterrupt approval;
    approval.id = "q1";
    approval.kind = PendingInterrupt::kApproval;
    approval.stage = 3;
    // Just the measuring again is listed, so its button appears and the one for continuing
    // unchanged does not. The session must also accept alternatives for stage 3, which is set
    // below.
    approval.alternatives = {"remeasure"};
    approval.proposal = nlohmann::json{{"chosen", {{"reference_via_id", "w1"}}}};
    AiAlignmentFlowState proposal = askedAt(AiAlignmentStep::proposal, approval);
    proposal.session->acceptsStage3Alternatives = true;
    show(proposal);
    ASSERT_NE(find<QWidget>("ai_proposal"), nullptr);
    EXPECT_NE(find<QPushButton>("ai_proposal_measure_again"), nullptr);
    EXPECT_EQ(find<QPushButton>("ai_proposal_continue_unchanged"), nullptr);
    QTest::mouseClick(find<QPushButton>("ai_proposal_measure_again"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("ai_proposal_approve"), Qt::LeftButton);
    EXPECT_EQ(controller->calls, (QStringList{"measureAlignmentAgain", "approve"}));

    // The same question while busy, then with an error: the view follows.
    proposal.busy = true;
    // The question keeps its id, so this is an update of the view on screen and not a new
    // question.
    show(proposal);
    EXPECT_FALSE(find<QPushButton>("ai_proposal_approve")->isEnabled());
    proposal.busy = false;
    proposal.errorMessage = QStringLiteral("Could not send the answer.");
    show(proposal);
    EXPECT_TRUE(find<QPushButton>("ai_proposal_approve")->isEnabled());
    EXPECT_TRUE(shown("ai_proposal_error"));

    // A new theme builds the view again in its colours.
    const QColor darkIntro = find<QLabel>("ai_proposal_intro")->palette().color(QPalette::WindowText);
    app->scope().themeMode().setThemeMode(ThemeMode::light);
    // The theme changes over time, so the colour is read after the change is over. The label is
    // looked up again because the view was rebuilt and the old pointer would be stale.
    app->scheduler().advance(Millis(600));
    settle();
    const QColor lightIntro = find<QLabel>("ai_proposal_intro")->palette().color(QPalette::WindowText);
    EXPECT_NE(lightIntro, darkIntro);
    EXPECT_EQ(lightIntro, QuorvalenTheme::of(screen).textSecondary);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_proposal_light"));
    // Back to dark, so the rest of the test and its later screenshot run in the theme it began
    // with.
    app->scope().themeMode().setThemeMode(ThemeMode::dark);
    app->scheduler().advance(Millis(600));
    settle();

    // Sending the answer of a long proposal keeps the card where the user scrolled it.
    PendingInterrupt gains;
    gains.id = "q1b";
    gains.kind = PendingInterrupt::kApproval;
    gains.stage = 1;
    nlohmann::json decisions = nlohmann::json::array();
    // Twelve decisions, with gains from 0 to -11 dB, make the card taller than the window so that
    // it can scroll.
    for (int i = 0; i < 12; ++i)
        decisions.push_back({{"via_id", "w" + std::to_string(i)}, {"chosen", {{"gain_db", {{"realizable", -i}}}}},
                             {"rationale_pt", "Motivo."}});
    gains.proposal = nlohmann::json{{"decisions", decisions}};
    AiAlignmentFlowState long_ = askedAt(AiAlignmentStep::proposal, gains);
    show(long_);
    // On its first showing a tile enters with an effect; this is the counterpart of the check
    // after the rebuild, where no tile may have one.
    EXPECT_NE(find<QWidget>("ai_proposal_tile")->graphicsEffect(), nullptr);
    app->scheduler().advance(Millis(2000));
    settle();
    auto* scroll = find<QScrollArea>("ai_step_scroll");
    ASSERT_NE(scroll, nullptr);
    // A scroll bar limits its value to its maximum. With less than 300 to scroll, the position set
    // below would be cut and the test would no longer show that it is kept.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 300);
    scroll->verticalScrollBar()->setValue(300);
    long_.busy = true;
    show(long_);
    settle();
    // Looked up anew because the busy state builds the view again; the new scroll area has to take
    // over the old position.
    EXPECT_EQ(find<QScrollArea>("ai_step_scroll")->verticalScrollBar()->value(), 300);
    // The same question built again stands at once: its cards do not enter again.
    for (QWidget* tile : screen->findChildren<QWidget*>("ai_proposal_tile")) EXPECT_EQ(tile->graphicsEffect(), nullptr);

    PendingInterrupt refusal;
    refusal.id = "q2";
    refusal.kind = PendingInterrupt::kRefusal;
    refusal.refusal = nlohmann::json{{"culprit_via_ids", nlohmann::json::array({"w1"})}};
    show(askedAt(AiAlignmentStep::refusal, refusal));
    ASSERT_NE(find<QWidget>("ai_refusal"), nullptr);
    QTest::mouseClick(find<QPushButton>("ai_refusal_retry_culprits"), Qt::LeftButton);
    controller->weakViaAtCeiling = true;
    // The new id makes this another question. The refusal is the same otherwise, so the different
    // view comes from the controller's flag.
    refusal.id = "q3";
    show(askedAt(AiAlignmentStep::refusal, refusal));
    ASSERT_NE(find<QWidget>("ai_weak_via_at_ceiling"), nullptr);
    EXPECT_EQ(find<QWidget>("ai_refusal"), nullptr);
    QTest::mouseClick(find<QPushButton>("ai_weak_via_end"), Qt::LeftButton);
    EXPECT_EQ(controller->abandons, 1);

    PendingInterrupt verification;
    verification.id = "q4";
    verification.kind = PendingInterrupt::kVerification;
    verification.stage = 4;
    // The verdict blames stage 2, which is why the retry button is expected to call
    // retryBlamedStage.
    verification.report = nlohmann::json{{"verdict", "reprovado"}, {"culprit_stage", 2}};
    AiAlignmentFlowState verdict = askedAt(AiAlignmentStep::verdict, verification);
    verdict.session->adjustOutputGains = false;
    // The row for the delay counts as done because stage 3 is among the stages written to the
    // processor.
    controller->stagesWritten = {2, 3};
    show(verdict);
    ASSERT_NE(find<QWidget>("ai_verdict"), nullptr);
    EXPECT_TRUE(find<QWidget>("ai_stage_row_delay")->property("done").toBool());
    QTest::mouseClick(find<QPushButton>("ai_verdict_retry"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("ai_verdict_reject"), Qt::LeftButton);
    // The first two calls belong to the proposal. Ending at the weak way went to the abandon
    // counter, so it does not appear in this list.
    EXPECT_EQ(controller->calls.mid(2), (QStringList{"retryRefusedCaptures", "retryBlamedStage", "reject"}));
    app->scheduler().advance(Millis(1000));
    settle();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_verdict"));
}

TEST_F(AlignmentScreenTest, EndViewsOfferTheWorkingVolumeOutsideDemosAndOpenItsScreen) {
    open();
    struct Case {
        AiAlignmentStep step;
        const char* status;
        bool demo;
        bool offers;
    };
    // The offer needs both an end in which the alignment was completed or closed without approval,
    // and a session that is no demo. Rejected and abandoned sessions get none.
    const Case cases[] = {
        {AiAlignmentStep::completed, AlignmentSessionView::kCompleted, false, true},
        {AiAlignmentStep::completed, AlignmentSessionView::kCompleted, true, false},
        {AiAlignmentStep::terminated, AlignmentSessionView::kEndedWithoutApproval, false, true},
        {AiAlignmentStep::terminated, AlignmentSessionView::kEndedWithoutApproval, true, false},
        {AiAlignmentStep::terminated, AlignmentSessionView::kRejected, false, false},
        {AiAlignmentStep::terminated, AlignmentSessionView::kAbandoned, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // An empty state between the cases takes the previous end view away, so two cases at the
        // same step do not share one.
        show(AiAlignmentFlowState{});
        AiAlignmentFlowState state = inSession(c.step, 4, c.status);
        state.isDemo = c.demo;
        show(state);
        auto* button = find<QPushButton>("ai_open_working_volume");
        EXPECT_EQ(button != nullptr, c.offers);
        if (button) EXPECT_EQ(button->text(), "Find the working volume");
    }
    // Stands in for the controller's factory of the working volume step. With nothing but a
    // scheduler among its dependencies the step ends up refused, which is enough to see that the
    // right screen opened.
    controller->makeStep = [this] {
        WorkingVolumeController::Dependencies d;
        d.scheduler = &app->scheduler();
        return std::make_shared<WorkingVolumeController>(std::move(d));
    };
    // A noted client source puts its button in the end view.
    EXPECT_EQ(find<QWidget>("ai_client_input_source_return"), nullptr);
    controller->clientSource = InputSource::rca;
    show(inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted));
    EXPECT_NE(find<QWidget>("ai_client_input_source_return"), nullptr);
    QTest::mouseClick(find<QPushButton>("ai_open_working_volume"), Qt::LeftButton);
    settle();
    // Gives the route time to finish entering before the current one is read.
    app->scheduler().advance(Millis(1000));
    settle();
    EXPECT_EQ(controller->workingVolumeSteps, 1);
    auto* volume = qobject_cast<WorkingVolumeScreen*>(app->navigator().currentRoute()->content());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->controller().phase(), WorkingVolumePhase::refused);
    // The alignment screen stays below, as it was.
    EXPECT_NE(screen, nullptr);
    QTest::mouseClick(volume->findChild<QPushButton*>("ai_wv_exit"), Qt::LeftButton);
    app->scheduler().advance(Millis(1000));
    settle();
    // Leaving returns to the very same alignment screen, not to a new one that would have lost its
    // session.
    EXPECT_EQ(app->navigator().currentRoute()->content(), screen.data());
}

}  // namespace
}  // namespace quorvalen
