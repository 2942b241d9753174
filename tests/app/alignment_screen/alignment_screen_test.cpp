#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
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
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/processor_activity.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/screenshots.h"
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

    const AiAlignmentScreen* gone = screen;
    ASSERT_TRUE(app->navigator().pop());
    app->scheduler().advance(Millis(1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(*disposals, 1);
    EXPECT_FALSE(OrientationLock::isOpenFor(gone));
}

TEST_F(AlignmentScreenTest, AppBarActionsFollowTheDemoAndTheSession) {
    open();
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
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_thinking"));
    // The same step again keeps its view and its ticking.
    QPointer<QWidget> thinking = find<QWidget>("ai_thinking");
    show(inSession(AiAlignmentStep::submitting, 1));
    EXPECT_EQ(find<QWidget>("ai_thinking"), thinking.data());

    AiAlignmentFlowState demo = inSession(AiAlignmentStep::submitting, 1);
    demo.isDemo = true;
    show(inSession(AiAlignmentStep::proposal, 1));
    show(demo);
    EXPECT_EQ(find<ThinkingView>("ai_thinking")->title(), "Setting up the demo…");

    // A lost processor holds the step; "Continue" after it came back resumes.
    controller->processorTie = ProcessorTie::lost;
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
    EXPECT_FALSE(find<ProcessorHold>("ai_processor_hold")->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_leaving"));

    show(inSession(AiAlignmentStep::completed, 4, AlignmentSessionView::kCompleted));
    EXPECT_TRUE(shown("ai_completed"));
    show(inSession(AiAlignmentStep::terminated, 2, AlignmentSessionView::kRejected));
    ASSERT_TRUE(shown("ai_terminated"));
    QTest::mouseClick(find<QWidget>("ai_end_restart"), Qt::LeftButton);
    EXPECT_EQ(controller->abandons, 1);

    AiAlignmentFlowState failed = AiAlignmentFlowState{}.restartedAt(AiAlignmentStep::error, QString("No answer"));
    show(failed);
    ASSERT_TRUE(shown("ai_error"));
    EXPECT_TRUE(find<ProcessorHold>("ai_processor_hold")->isEnabled());
    QTest::mouseClick(find<QWidget>("ai_error_retry"), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>("ai_error_abandon"), Qt::LeftButton);
    EXPECT_EQ(controller->resyncs, 1);
    EXPECT_EQ(controller->abandons, 2);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_error"));
}

TEST_F(AlignmentScreenTest, ProcessorNoteShowsOutsideLevelSetupAndMeasuring) {
    open();
    controller->note = "The processor did not confirm the mute.";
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
    open({400, 800}, AppLocale::english(), QVariant::fromValue(vias));
    ASSERT_TRUE(screen->initialVias().has_value());
    EXPECT_EQ(screen->initialVias()->size(), 1);
    show(inSession(AiAlignmentStep::measuring));
    EXPECT_FALSE(screen->initialVias().has_value());
}

TEST_F(AlignmentScreenTest, AutomationFollowsTheProcessorConnection) {
    open();
    testing::SimulatedProcessor sarvik(app->scheduler(), ProcessorProfile::sarvik());
    sarvik.setState(testing::SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    central->addProcessor("22:22", sarvik);
    EXPECT_FALSE(controller->hasAutomation());
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::instance();
    ASSERT_NE(connection, nullptr);
    auto connected = slotOf(connection->connect({"22:22", "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
    app->scheduler().advance(Millis(20000));
    ASSERT_NE(connection->controller(), nullptr);
    ASSERT_NE(controller->automation, nullptr);
    EXPECT_EQ(controller->automation->controller(), connection->controller());
    // Further news of the same processor builds no new automation.
    const int changes = controller->automationChanges;
    emit connection->changed();
    EXPECT_EQ(controller->automationChanges, changes);

    auto gone = slotOf(connection->disconnect());
    app->scheduler().advance(Millis(5000));
    EXPECT_EQ(connection->controller(), nullptr);
    EXPECT_EQ(controller->automation, nullptr);
}

TEST_F(AlignmentScreenTest, WaitForAnEarlierGiveBackOffersTheWayOut) {
    open();
    ProcessorActivity& activity = ProcessorActivity::instance();
    controller->waiting = true;
    show(AiAlignmentFlowState{});
    ASSERT_NE(activity.wayOut(), nullptr);
    EXPECT_EQ(activity.wayOut()->label, "Leave this screen");
    EXPECT_TRUE(screen->offersWayOut());
    // During that wait back is allowed, even with a busy text.
    controller->busyText = "Finishing giving the previous settings back to the processor…";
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
    activity.setWayOut(other);
    controller->waiting = true;
    show(AiAlignmentFlowState{});
    EXPECT_EQ(activity.wayOut(), other);
    EXPECT_FALSE(screen->offersWayOut());
    controller->waiting = false;
    show(AiAlignmentFlowState{});
    EXPECT_EQ(activity.wayOut(), other);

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
    controller->busyText = "Writing the processor…";
    const int explained = activity.explanations();
    EXPECT_TRUE(app->root().handleSystemBack());
    settle();
    EXPECT_EQ(app->navigator().currentRoute()->content(), screen.data());
    EXPECT_EQ(activity.explanations(), explained + 1);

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
    open({800, 400});
    auto* hold = find<ProcessorHold>("ai_processor_hold");
    QWidget* area = find<QWidget>("ai_step_area");
    AiAlignmentFlowState config;
    config.step = AiAlignmentStep::config;
    show(config);
    app->scheduler().advance(Millis(300));
    settle();
    EXPECT_EQ(hold->width(), area->width());
    EXPECT_EQ(hold->graphicsEffect(), nullptr);

    show(inSession(AiAlignmentStep::submitting, 1));
    ASSERT_NE(hold->graphicsEffect(), nullptr);
    app->scheduler().advance(Millis(100));
    EXPECT_GT(hold->y(), 0);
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
    for (const auto& [locale, title] : cases) {
        open({400, 800}, locale);
        bool found = false;
        for (QLabel* label : screen->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(title)) found = true;
        EXPECT_TRUE(found) << title;
        if (locale.languageCode == "pt") {
            show(inSession(AiAlignmentStep::submitting, 1));
            EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_screen_thinking_pt"));
        }
        app.reset();
        controller = nullptr;
    }
}

}  // namespace
}  // namespace quorvalen
