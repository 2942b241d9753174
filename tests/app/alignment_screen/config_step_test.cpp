/*
 * Checks the configuration step, first through its free functions with tables of cases, then as a
 * view on the alignment screen. The fixture opens the step, clicks widgets by key and reads the
 * requests that arrive at the scripted controller. Replies such as started and ping are slots that
 * a test completes itself, which lets it look at the view while an operation is still pending.
 * Work that depends on time moves on when the test advances the application's scheduler, followed
 * by settle(). The last test creates the view without the screen so that it can supply its own
 * audio route.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include "core/motion/motion_settings.h"
#include "providers/app_scope.h"
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/config_step/curve_sketch.h"
#include "screens/ai_alignment/widgets/config_step/header_section.h"
#include "screens/ai_alignment/widgets/config_step/input_source_rules.h"
#include "screens/ai_alignment/widgets/config_step/start_footer.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/haptic_feedback.h"
#include "support/simulated_processor/simulated_processor.h"
#include "screen_fixture.h"
#include "scripted_controller.h"

namespace quorvalen {
namespace {

// Ways built here share the same transducer with quantity 1, so a comparison between two of them
// turns only on the id, the role and the channels passed in.
AiViaConfig way(QString id, QList<int> channels, QString role = "grave") {
    return {std::move(id), std::move(role), ViaTransducer{"cone-15-seca", 1}, std::move(channels)};
}

// sameVias compares ids, roles, transducers and channels in their order, while
// sameDeclaredChannels asks only which channels belong to which way id. For grave {0} against
// grave {0} plus an empty medio the first is false and the second true, because a way without
// channels declares nothing.
TEST(WayListsTest, ComparisonsAndDefaults) {
    struct Case {
        const char* name;
        QList<AiViaConfig> a, b;
        bool same, sameChannels;
    };
    AiViaConfig bare{"grave", "grave", std::nullopt, {0}};
    AiViaConfig otherQuantity = way("grave", {0});
    otherQuantity.transducer->quantity = 2;
    const Case cases[] = {
        {"equal", {way("grave", {0, 1})}, {way("grave", {0, 1})}, true, true},
        {"channel order", {way("grave", {0, 1}), way("medio", {})}, {way("grave", {1, 0})}, false, true},
        {"other way id", {way("grave", {0})}, {way("medio", {0})}, false, false},
        {"other role", {way("grave", {0})}, {way("grave", {0}, "sub")}, false, true},
        {"no transducer", {way("grave", {0})}, {bare}, false, true},
        {"other quantity", {way("grave", {0})}, {otherQuantity}, false, true},
        {"other length", {way("grave", {0})}, {way("grave", {0}), way("medio", {})}, false, true},
        {"other channel set", {way("grave", {0})}, {way("grave", {0, 2})}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameVias(c.a, c.b), c.same);
        EXPECT_EQ(sameDeclaredChannels(c.a, c.b), c.sameChannels);
    }
    EXPECT_EQ(viasWithoutChannels({way("grave", {}), way("medio", {3}), way("agudo", {})}), QStringList({"grave", "agudo"}));

    QList<AiViaConfig> five = defaultViasFor(5);
    QStringList ids;
    for (const AiViaConfig& via : five) ids << via.id;
    EXPECT_EQ(ids, QStringList({"sub", "grave", "medio", "driver", "tweeter"}));
    // Changes the returned list and asks again: a caller that edits its defaults must not alter
    // what the next caller gets.
    five[0].channels = {1};
    EXPECT_TRUE(defaultViasFor(5)[0].channels.isEmpty());
}

// A known device source is marked as it stands, except Bluetooth with the interface engine: there
// the answer is marked instead, and an answer of Bluetooth counts as none. With that engine an
// answer is needed exactly when nothing is marked; the sweep rows need none. So Bluetooth with rca
// answered marks rca, whereas optical with Bluetooth answered stays optical.
TEST(InputSourceRulesTest, MarkedSourceAndTheNeedForAnAnswer) {
    using S = InputSource;
    const auto interface = AlignmentEngineKind::interface;
    const auto sweep = AlignmentEngineKind::sweep;
    struct Case {
        const char* name;
        std::optional<S> device;
        AlignmentEngineKind engine;
        std::optional<S> answer;
        std::optional<S> marked;
        bool needs;
    };
    const Case cases[] = {
        {"unknown, no answer", std::nullopt, sweep, std::nullopt, std::nullopt, false},
        {"unknown, answered", std::nullopt, interface, S::rca, std::nullopt, true},
        {"rca", S::rca, interface, std::nullopt, S::rca, false},
        {"optical", S::optical, sweep, std::nullopt, S::optical, false},
        {"bluetooth with sweep", S::bluetooth, sweep, std::nullopt, S::bluetooth, false},
        {"bluetooth with interface", S::bluetooth, interface, std::nullopt, std::nullopt, true},
        {"bluetooth with interface, rca answered", S::bluetooth, interface, S::rca, S::rca, false},
        {"custom", S::custom, interface, std::nullopt, S::custom, false},
        {"bluetooth answered with interface on optical", S::optical, interface, S::bluetooth, S::optical, false},
        {"bluetooth answered with interface on bluetooth", S::bluetooth, interface, S::bluetooth, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markedSource(c.engine, c.answer, c.device), c.marked);
        EXPECT_EQ(needsSourceAnswer(c.engine, c.answer, c.device), c.needs);
    }
    // Custom is offered when the device itself reports it, but not as an alternative to rca.
    EXPECT_FALSE(isOffered(S::custom, sweep, S::rca));
    EXPECT_TRUE(isOffered(S::custom, sweep, S::custom));
}

// The rises are fractions of the sketch height above its middle line, and y grows downwards. With
// a height of 36 the middle is 18, so a 6 dB bass shelf with a rise of 0.45 starts 16.2 px higher,
// at y = 1.8. The flat kind ignores both levels, and the bass shelf ignores the treble.
TEST(CurveSketchTest, LevelsRaiseTheEnds) {
    struct Case {
        const char* kind;
        double boostDb, trebleDb;
        double leftRise, rightRise;
    };
    const Case cases[] = {
        {"flat", 6, 3, 0, 0},
        {"bass_shelf", 3, 3, 0.15, 0},
        {"bass_shelf", 6, 1, 0.45, 0},
        {"ex_effect", 4.5, 3, 0.30, 0.30},
        {"ex_effect", 3, 1, 0.15, 0.10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.boostDb));
        const QPainterPath path = curveSketchPath(c.kind, bassLevelOf(c.boostDb), trebleLevelOf(c.trebleDb), 100, 36);
        EXPECT_NEAR(18 - path.elementAt(0).y, c.leftRise * 36, 1e-9);
        EXPECT_NEAR(18 - path.elementAt(path.elementCount() - 1).y, c.rightRise * 36, 1e-9);
        EXPECT_DOUBLE_EQ(path.elementAt(path.elementCount() - 1).x, 100);
    }
}

// The configuration step on the alignment route.
class ConfigStepTest : public AlignmentScreenTest {
protected:
    void SetUp() override {
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { haptics.push_back(impact); });
    }
    // The receiver captures this fixture and the animation setting is global, so both are reset
    // here; otherwise a later haptic could call into a destroyed fixture, or a later test could
    // run without animations.
    void TearDown() override {
        HapticFeedback::setReceiverForTesting({});
        MotionSettings::setAnimationsEnabled(true);
        AlignmentScreenTest::TearDown();
    }
    // Opens the route, puts the flow on the configuration step and fetches the view only after 300
    // ms of scheduler time, when the step view is in place. The arguments go to the route; a list
    // of ways given there becomes the starting ways. A failed assertion leaves only this helper,
    // not the calling test.
    void openConfig(QSize size = {400, 800}, QVariant arguments = {}) {
        open(size, AppLocale::english(), arguments);
        AiAlignmentFlowState config;
        config.step = AiAlignmentStep::config;
        show(config);
        app->scheduler().advance(Millis(300));
        settle();
        view = qobject_cast<ConfigStepView*>(screen->stepView());
        ASSERT_NE(view, nullptr);
    }
    // isVisibleTo(screen) also holds for a widget scrolled out of the viewport, and the event goes
    // straight to the widget, so no scrolling is needed before a click. The widget must not be
    // hidden by the view.
    void click(const char* key) {
        auto* widget = find<QWidget>(key);
        ASSERT_NE(widget, nullptr) << key;
        ASSERT_TRUE(widget->isVisibleTo(screen)) << key;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // A Sarvik on the fake radio whose input is the given source code.
    void connectProcessor(int inputSourceCode, const QString& remoteId = "22:22") {
        // The radio receives the processor by reference, so the fixture owns it until the test
        // ends. The unique_ptr keeps its address stable when a second processor makes the vector
        // grow.
        processors.push_back(std::make_unique<testing::SimulatedProcessor>(app->scheduler(), ProcessorProfile::sarvik()));
        testing::SimulatedProcessorState state = testing::SimulatedProcessorState::neutral(ProcessorProfile::sarvik());
        state.inputSourceCode = inputSourceCode;
        processors.back()->setState(state);
        central->addProcessor(remoteId, *processors.back());
        auto connected = slotOf(ProcessorConnection::instance()->connect({remoteId, "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
        app->scheduler().advance(Millis(20000));
        settle();
        ASSERT_TRUE(connected.isDone());
        ASSERT_NE(ProcessorConnection::instance()->controller(), nullptr);
    }
    // Needs at least one start. The reference points into the controller's list, so it should be
    // fetched again after a further start.
    const AlignmentStartRequest& lastStart() const { return controller->starts.back(); }

    ConfigStepView* view = nullptr;
    std::vector<HapticImpact> haptics;
    std::vector<std::unique_ptr<testing::SimulatedProcessor>> processors;
};

// The interface engine is selected here, yet no source is asked for because no processor is
// connected. The button press reaches the controller at once, and the view counts as starting
// until the test completes the started slot.
TEST_F(ConfigStepTest, WithoutProcessorTheStartHandsOverAtOnce) {
    openConfig();
    EXPECT_FALSE(shown("ai_config_source_question"));
    EXPECT_TRUE(shown("ai_config_missing_status"));
    EXPECT_EQ(find<QLabel>("ai_config_missing_status")->text(), "Missing channels: Way 1, Way 2, Way 3");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_config_portrait_400"));
    click("ai_config_start");
    ASSERT_EQ(controller->starts.size(), 1u);
    const AlignmentStartRequest& start = lastStart();
    EXPECT_EQ(start.vias.size(), 3);
    EXPECT_EQ(start.curve, "bass_shelf");
    EXPECT_EQ(start.boostDb, 4.5);
    EXPECT_EQ(start.trebleDb, std::nullopt);
    EXPECT_EQ(start.engine, AlignmentEngineKind::interface);
    EXPECT_FALSE(start.inputSource.has_value());
    EXPECT_EQ(start.outputGains, OutputGainMode::adjust);
    EXPECT_TRUE(view->isStarting());
    controller->started.complete(Nothing{});
    settle();
    EXPECT_FALSE(view->isStarting());
}

// The bass shelf is the kind selected at the start, so the table leaves it for last: each click
// then changes the kind and gives one selection haptic. A gain that the kind does not use is
// handed over as empty, not as 0.
TEST_F(ConfigStepTest, CurveKindDecidesTheGainsHandedOver) {
    openConfig();
    struct Case {
        const char* card;
        std::optional<double> boost, treble;
        bool bassSlider, trebleSlider;
    };
    const Case cases[] = {
        {"ai_config_curve_flat", std::nullopt, std::nullopt, false, false},
        {"ai_config_curve_ex_effect", 4.5, 2.0, true, true},
        {"ai_config_curve_bass_shelf", 4.5, std::nullopt, true, false},
    };
    // Completed in advance so that a start does not stay pending; the loop presses the same button
    // again in the next round.
    controller->started.complete(Nothing{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        haptics.clear();
        click(c.card);
        EXPECT_EQ(haptics, std::vector<HapticImpact>{HapticImpact::selection});
        EXPECT_EQ(shown("ai_config_bass"), c.bassSlider);
        EXPECT_EQ(shown("ai_config_treble"), c.trebleSlider);
        click("ai_config_start");
        EXPECT_EQ(lastStart().boostDb, c.boost);
        EXPECT_EQ(lastStart().trebleDb, c.treble);
    }
    // The current kind again changes nothing.
    haptics.clear();
    click("ai_config_curve_bass_shelf");
    EXPECT_TRUE(haptics.empty());
    // A slider step is half a dB; the gain is handed over as it stands, also with the gains kept.
    find<QSlider>("ai_config_bass")->setValue(6);
    settle();
    EXPECT_EQ(find<QLabel>("ai_config_bass_line")->text(), "Bass boost: +6.0 dB");
    click("ai_config_output_gains");
    EXPECT_EQ(view->outputGains(), OutputGainMode::keep);
    EXPECT_FALSE(shown("ai_config_curve_section"));
    click("ai_config_start");
    EXPECT_EQ(lastStart().boostDb, 6.0);
    EXPECT_EQ(lastStart().outputGains, OutputGainMode::keep);
}

TEST_F(ConfigStepTest, TwoWaysWithTheEffectCurveShowTheCaption) {
    openConfig();
    click("ai_config_curve_ex_effect");
    EXPECT_FALSE(shown("ai_config_two_ways_caption"));
    click("ai_config_via_count_2");
    EXPECT_EQ(view->vias().size(), 2);
    EXPECT_TRUE(shown("ai_config_two_ways_caption"));
}

TEST_F(ConfigStepTest, WayCountReplacesTheWaysByTheDefaults) {
    QList<AiViaConfig> marked = defaultViasFor(3);
    // One marked channel makes the opened ways differ from the defaults, so the later check for
    // empty channels shows that a new count discards the old ways instead of carrying channels
    // over.
    marked[0].channels = {0};
    openConfig({400, 800}, QVariant::fromValue(marked));
    EXPECT_EQ(view->vias()[0].channels, QList<int>{0});
    EXPECT_TRUE(find<QAbstractButton>("ai_config_via_count_3")->isChecked());
    haptics.clear();
    click("ai_config_via_count_4");
    EXPECT_EQ(haptics, std::vector<HapticImpact>{HapticImpact::selection});
    QStringList roles;
    for (const AiViaConfig& via : view->vias()) {
        roles << via.id + "/" + via.role;
        EXPECT_TRUE(via.channels.isEmpty());
    }
    EXPECT_EQ(roles, QStringList({"sub/sub", "grave/grave", "medio/medio", "agudo/tweeter"}));
    EXPECT_TRUE(find<QAbstractButton>("ai_config_via_count_4")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("ai_config_via_count_3")->isChecked());
    // The current count again keeps the ways.
    haptics.clear();
    click("ai_config_via_count_4");
    EXPECT_TRUE(haptics.empty());
}

TEST_F(ConfigStepTest, ConnectionTestShowsItsStateOnTheChip) {
    openConfig();
    auto* chip = find<AssistantChip>("ai_config_test_connection");
    EXPECT_EQ(chip->dotKey(), "idle");
    click("ai_config_test_connection");
    EXPECT_EQ(chip->dotKey(), "testing");
    EXPECT_FALSE(chip->isEnabled());
    controller->ping.complete(false);
    settle();
    EXPECT_EQ(chip->dotKey(), "failed");
    EXPECT_TRUE(shown("ai_config_test_failed"));
    EXPECT_EQ(find<QLabel>("ai_config_test_failed")->text(),
              "Couldn't reach the assistant. Check your internet and try again.");
    // The old slot already holds its false result. A fresh one keeps the second test pending long
    // enough to check the chip in between.
    controller->ping = AsyncSlot<bool>();
    click("ai_config_test_connection");
    EXPECT_EQ(chip->dotKey(), "testing");
    // The failure line stays while the new test runs.
    EXPECT_TRUE(shown("ai_config_test_failed"));
    controller->ping.complete(true);
    settle();
    EXPECT_EQ(chip->dotKey(), "ok");
    EXPECT_FALSE(shown("ai_config_test_failed"));
    EXPECT_EQ(controller->pings, 2);
}

TEST_F(ConfigStepTest, BluetoothProcessorWithTheInterfaceAsksForTheSource) {
    openConfig();
    connectProcessor(inputSourceCode(InputSource::bluetooth));
    ASSERT_TRUE(shown("ai_config_source_question"));
    EXPECT_TRUE(shown("ai_config_source_rca"));
    EXPECT_TRUE(shown("ai_config_source_optical"));
    EXPECT_TRUE(shown("ai_config_source_bluetooth"));
    EXPECT_FALSE(shown("ai_config_source_custom"));
    EXPECT_FALSE(find<QWidget>("ai_config_source_bluetooth")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("ai_config_source_bluetooth")->isChecked());
    EXPECT_EQ(find<QLabel>("ai_config_source_label")->palette().color(QPalette::WindowText),
              QuorvalenTheme::of(view).warning);

    // The start only brings the question into view.
    auto* scroll = find<QScrollArea>("ai_config_scroll");
    QWidget* question = find<QWidget>("ai_config_source_question");
    const auto questionTop = [&] { return question->mapTo(scroll->viewport(), QPoint(0, 0)).y(); };
    scroll->verticalScrollBar()->setValue(0);
    settle();
    click("ai_config_start");
    app->scheduler().advance(Millis(400));
    settle();
    EXPECT_TRUE(controller->starts.empty());
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_GE(questionTop(), 0);
    EXPECT_LT(questionTop() + question->height(), scroll->viewport()->height());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_config_source_question"));

    click("ai_config_source_rca");
    EXPECT_TRUE(find<QAbstractButton>("ai_config_source_rca")->isChecked());
    click("ai_config_start");
    ASSERT_EQ(controller->starts.size(), 1u);
    ASSERT_TRUE(lastStart().inputSource.has_value());
    EXPECT_EQ(lastStart().inputSource->source, InputSource::rca);
    // The answer travels with the id of the connected processor, so it is tied to that device and
    // not just to a source.
    EXPECT_EQ(lastStart().inputSource->processorId, std::optional<QString>("22:22"));
    // While the start runs the chips and the switch do not react; the engine choices do.
    EXPECT_FALSE(find<QWidget>("ai_config_source_optical")->isEnabled());
    EXPECT_FALSE(find<QWidget>("ai_config_output_gains")->isEnabled());
    click("ai_config_engine_sweep");
    EXPECT_EQ(view->engine(), AlignmentEngineKind::sweep);
}

TEST_F(ConfigStepTest, SweepOnBluetoothAndCustomSourcesNeedNoAnswer) {
    openConfig();
    connectProcessor(inputSourceCode(InputSource::bluetooth));
    controller->started.complete(Nothing{});
    // The sweep accepts Bluetooth, so the reported source is marked without an answer from the
    // user and is handed over with the processor id.
    click("ai_config_engine_sweep");
    EXPECT_TRUE(find<QWidget>("ai_config_source_bluetooth")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("ai_config_source_bluetooth")->isChecked());
    click("ai_config_start");
    ASSERT_EQ(controller->starts.size(), 1u);
    EXPECT_EQ(lastStart().inputSource, (AnsweredInputSource{QString("22:22"), InputSource::bluetooth}));
    EXPECT_EQ(view->sourceAnswer(), InputSource::bluetooth);

    auto gone = slotOf(ProcessorConnection::instance()->disconnect());
    app->scheduler().advance(Millis(5000));
    settle();
    // Without a controller the held answer is cleared.
    EXPECT_EQ(view->sourceAnswer(), std::nullopt);
    EXPECT_FALSE(shown("ai_config_source_question"));
    connectProcessor(inputSourceCode(InputSource::custom), "33:33");
    EXPECT_TRUE(shown("ai_config_source_custom"));
    EXPECT_TRUE(find<QAbstractButton>("ai_config_source_custom")->isChecked());
    click("ai_config_start");
    ASSERT_EQ(controller->starts.size(), 2u);
    // A custom source is held in the view but left out of the request, unlike Bluetooth above.
    EXPECT_FALSE(lastStart().inputSource.has_value());
    EXPECT_EQ(view->sourceAnswer(), InputSource::custom);
}

TEST_F(ConfigStepTest, DeclaredSystemOfTheProcessorIsOfferedNotTaken) {
    openConfig();
    QList<AiViaConfig> declared = defaultViasFor(3);
    declared[0].channels = {0, 1};
    declared[1].channels = {2};
    // This store writes to the application's own preferences under the id that connectProcessor
    // uses by default, which is how the view finds the declaration once that processor is
    // connected.
    SystemDeclarationStore store(app->scope().preferences());
    auto remembered = slotOf(store.remember("22:22", declared));
    app->scheduler().advance(Millis(10));
    settle();
    connectProcessor(inputSourceCode(InputSource::rca));
    app->scheduler().advance(Millis(10));
    settle();
    ASSERT_TRUE(shown("ai_config_pull_from_processor"));
    // The view keeps its defaults until the button is pressed; connecting alone must not overwrite
    // what the user has set up.
    EXPECT_TRUE(sameVias(view->vias(), defaultViasFor(3)));
    click("ai_config_pull_from_processor");
    EXPECT_TRUE(sameVias(view->vias(), declared));
    EXPECT_FALSE(shown("ai_config_pull_from_processor"));
    // Only the order of a way's channels differs: offered again.
    QList<AiViaConfig> reordered = declared;
    reordered[0].channels = {1, 0};
    view->setVias(reordered);
    settle();
    EXPECT_TRUE(shown("ai_config_pull_from_processor"));
}

TEST_F(ConfigStepTest, BusyFlowHoldsTheStartAndTheDemo) {
    openConfig();
    click("ai_config_demo");
    ASSERT_EQ(controller->demoStarts.size(), 1u);
    EXPECT_EQ(controller->demoStarts[0].first, AlignmentEngineKind::interface);
    EXPECT_EQ(controller->demoStarts[0].second.size(), 3);
    AiAlignmentFlowState busy;
    busy.step = AiAlignmentStep::config;
    busy.busy = true;
    show(busy);
    // The same view object must survive a new state on the same step; a rebuilt one would lose the
    // settings held in it.
    EXPECT_EQ(screen->stepView(), view);
    EXPECT_TRUE(shown("ai_config_start_progress"));
    EXPECT_FALSE(find<QWidget>("ai_config_start")->isEnabled());
    EXPECT_FALSE(find<QWidget>("ai_config_demo")->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "ai_config_busy"));
}

TEST_F(ConfigStepTest, FooterTakesTheLandscapeArrangementFrom600) {
    struct Case {
        QSize size;
        bool landscape;
        const char* screenshot;
    };
    // The width decides, not the shape: 560 x 400 is wider than high and still gets the portrait
    // order, because 560 is below 600.
    const Case cases[] = {
        {{800, 400}, true, "ai_config_landscape_800"},
        {{1280, 800}, true, "ai_config_1280"},
        {{560, 400}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        openConfig(c.size);
        auto* footer = find<StartFooter>("ai_config_footer");
        EXPECT_EQ(footer->isLandscape(), c.landscape);
        QWidget* start = find<QWidget>("ai_config_start");
        QWidget* demo = find<QWidget>("ai_config_demo");
        QWidget* missing = find<QWidget>("ai_config_missing_status");
        const auto top = [&](QWidget* widget) { return widget->mapTo(footer, QPoint(0, 0)).y(); };
        // The right end is limited by two values. At a footer width of 800 the first is 800 - 16 -
        // 64 = 720; the second is the right edge of centred content at its maximum width and takes
        // over when the footer is wide. The smaller one counts, with 40 px of tolerance.
        if (c.landscape) {
            EXPECT_LT(top(missing), top(start));
            EXPECT_LT(demo->mapTo(footer, QPoint(0, 0)).x(), start->mapTo(footer, QPoint(0, 0)).x());
            // The row ends at the right, 64 px kept free beside it.
            EXPECT_NEAR(start->mapTo(footer, QPoint(start->width(), 0)).x(),
                        std::min(footer->width() - 16 - 64, (footer->width() + StartFooter::kMaxContentWidth) / 2), 40);
        } else {
            EXPECT_LT(top(start), top(demo));
            EXPECT_LT(top(demo), top(missing));
        }
        // In landscape the configuration uses the whole width.
        EXPECT_EQ(screen->stepView()->width(), screen->width());
        if (c.screenshot) EXPECT_TRUE(testing::saveScreenshot(app->window(), c.screenshot));
    }
}

// The view outside the route, with an output route the test sets.
TEST(ConfigStepSweepTest, SpeakerRouteWarnsUnderTheSweep) {
    struct Case {
        AudioSessionDeviceType output;
        bool warns;
    };
    for (const Case c : {Case{AudioSessionDeviceType::builtInSpeaker, true}, Case{AudioSessionDeviceType::bluetoothA2dp, false}}) {
        ShownApp shown;
        // The first function reports the one output of this case. The second ignores the callback
        // it is given and returns a function that does nothing, so the route stays fixed for the
        // whole round.
        AudioRouteService routes([&] { return QList<AudioSessionDevice>{{c.output, "out", true, 2}}; },
                                 [](std::function<void()>) { return std::function<void()>([] {}); });
        auto* view = new ConfigStepView({.scheduler = shown.app.scheduler(),
                                         .onTestConnection = {},
                                         .onStartDemo = {},
                                         .onStart = {},
                                         .busy = false,
                                         .initialVias = std::nullopt,
                                         .routeService = &routes,
                                         .declarations = SystemDeclarationStore(shown.app.scope().preferences()),
                                         .connection = nullptr});
        shown.column->addWidget(view);
        shown.settle();
        EXPECT_FALSE(view->findChild<QWidget*>("ai_engine_sweep_guidance")->isVisibleTo(view));
        // Animations are off while the engine changes so that the guidance is not caught halfway
        // through opening. The setting is global and is turned on again before the checks.
        MotionSettings::setAnimationsEnabled(false);
        view->selectEngine(AlignmentEngineKind::sweep);
        shown.settle();
        MotionSettings::setAnimationsEnabled(true);
        EXPECT_TRUE(view->findChild<QWidget*>("ai_engine_sweep_guidance")->isVisibleTo(view));
        EXPECT_TRUE(view->findChild<QWidget*>("ai_engine_sweep_no_delay")->isVisibleTo(view));
        EXPECT_TRUE(view->findChild<QWidget*>("ai_engine_sweep_relative")->isVisibleTo(view));
        EXPECT_EQ(view->findChild<QWidget*>("ai_engine_sweep_route_warning")->isVisibleTo(view), c.warns);
        if (c.warns) EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_config_sweep_speaker"));
        // The view holds a pointer to routes, which is destroyed before shown at the end of the
        // round. Leaving the view to its parent would let it outlive the service.
        delete view;
    }
}

}  // namespace
}  // namespace quorvalen
