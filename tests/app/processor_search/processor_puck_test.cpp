#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "providers/app_scope.h"
#include "rta_app.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/puck/processor_puck_prefs.h"
#include "screens/device_control/puck/puck_body.h"
#include "theme/always_dark_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/layer_stack.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "search_fixture.h"

namespace quorvalen::testing {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 900;

void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Drags the button's face by the offsets in turn; no offsets is a tap.
void dragFace(PuckBody* face, const QList<QPointF>& steps) {
    QPointF at = face->mapToGlobal(QRectF(face->rect()).center());
    sendMouse(face, QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (const QPointF& step : steps) {
        at += step;
        sendMouse(face, QEvent::MouseMove, at, Qt::LeftButton);
    }
    sendMouse(face, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class PuckTest : public SearchFixture {
protected:
    // Home sends the button aside: the button is followed over a plain page above it.
    void SetUp() override {
        SearchFixture::SetUp();
        app.navigator().pushPage(new QWidget, QStringLiteral("puck_host"));
        settle();
    }
    void TearDown() override {
        ProcessorPuckPrefs::enabled().setValue(true);
        while (app.navigator().canPop()) app.navigator().pop();
        if (ProcessorPuck* shown = puck(); shown && shown->panelOpen()) shown->togglePanel();
        SearchFixture::TearDown();
    }

    ProcessorPuck* puck() {
        return qobject_cast<ProcessorPuck*>(app.root().layers().layer(AppLayer::processorButton));
    }
    PuckBody* face() { return puck()->findChild<PuckBody*>("puck_body"); }
    QWidget* button() { return puck()->findChild<QWidget*>("processor_puck_button"); }
    bool panelShown() {
        auto* panel = puck()->findChild<QWidget*>("processor_quick_panel");
        return panel && panel->isVisible();
    }
    QPoint buttonTopLeft() { return button()->pos() + QPoint(PuckBody::kMargin, PuckBody::kMargin); }
};

TEST_F(PuckTest, StartsAtTheDefaultPlaceAndATapOpensTheSetupScreen) {
    settle();
    ASSERT_NE(puck(), nullptr);
    EXPECT_EQ(puck()->size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(puck()->buttonShown());
    EXPECT_EQ(puck()->position(), ProcessorPuck::kDefaultPosition);
    EXPECT_EQ(buttonTopLeft(), QPoint(qRound(0.94 * kWidth) - 23, qRound(0.82 * kHeight) - 23));
    EXPECT_FALSE(face()->connected());
    shoot("processor_puck_disconnected");

    dragFace(face(), {});
    settle(Millis(100));
    EXPECT_EQ(app.navigator().routeNames().last(), "/processor-setup");
    EXPECT_FALSE(puck()->panelOpen());
    EXPECT_FALSE(app.storedPreferences().contains("processor_puck_dx"));
}

TEST_F(PuckTest, DragsAreClampedAndStored) {
    settle();
    dragFace(face(), {{40, 0}, {5000, 0}});
    EXPECT_DOUBLE_EQ(puck()->position().x(), 0.98);
    EXPECT_DOUBLE_EQ(puck()->position().y(), 0.82);
    EXPECT_EQ(app.navigator().routeNames().last(), "puck_host") << "a drag is no tap";
    EXPECT_DOUBLE_EQ(app.storedPreferences().value("processor_puck_dx", 0.0), 0.98);
    dragFace(face(), {{0, -40}, {0, -5000}});
    EXPECT_DOUBLE_EQ(app.storedPreferences().value("processor_puck_dy", 0.0), 0.04);
    // The face stays inside the area.
    EXPECT_EQ(buttonTopLeft(), QPoint(kWidth - PuckBody::kSize, qRound(0.04 * kHeight) - 23));
    EXPECT_TRUE(puck()->placedByUser());
}

TEST_F(PuckTest, TheSettingHidesTheButtonAtOnceWhileThePanelStillOpens) {
    settle();
    ProcessorPuckPrefs::setEnabled(app.scope().preferences(), false);
    EXPECT_FALSE(button()->isVisible());
    EXPECT_FALSE(puck()->isVisible()) << "nothing left to show: the layer lets input through";
    EXPECT_EQ(app.storedPreferences().value("processor_puck_enabled", true), false);

    ProcessorPuck::openPanel();
    ProcessorPuck::openPanel();
    settle();
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(ProcessorPuck::isPanelOpen());
    EXPECT_EQ(puck()->findChildren<QWidget*>("processor_quick_panel").size(), 1);
    ASSERT_NE(find("conectar"), nullptr);
    shoot("processor_quick_panel_search");

    // A press on the backdrop outside the panel closes it.
    QWidget* backdrop = find("processor_puck_backdrop");
    ASSERT_NE(backdrop, nullptr);
    QTest::mouseClick(backdrop, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    settle(Millis(50));
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(ProcessorPuck::isPanelOpen());

    ProcessorPuckPrefs::setEnabled(app.scope().preferences(), true);
    EXPECT_TRUE(button()->isVisible());
}

TEST_F(PuckTest, ATapWhileThePanelIsOpenClosesIt) {
    settle();
    ProcessorPuck::openPanel();
    settle();
    ASSERT_TRUE(panelShown());
    EXPECT_TRUE(button()->isVisible()) << "the button lies above the open panel";
    const QStringList routes = app.navigator().routeNames();
    dragFace(face(), {});
    settle(Millis(50));
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(app.navigator().routeNames(), routes);
}

TEST_F(PuckTest, APanelOpenedOverAScreenStandingAsideClosesOnceConnected) {
    settle();
    QObject screen;
    ProcessorPuck::standAsideFor(&screen);
    ProcessorPuck::standAsideFor(&screen);
    EXPECT_TRUE(button()->isVisible()) << "told only at the end of the pass";
    settle();
    EXPECT_FALSE(button()->isVisible());
    ProcessorPuck::openPanel();
    settle();
    ASSERT_TRUE(panelShown());
    advertise();
    QPushButton* connect = connectButton(lumetraId);
    ASSERT_NE(connect, nullptr);
    click(connect);
    settle(Millis(200));
    ProcessorPasswordDialog* dialog = passwordDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("dc_password_field"), "4321");
    click(dialog->findChild<QPushButton*>("dc_password_submit"));
    EXPECT_TRUE(face()->connecting());
    ProcessorPuck::comeBackFor(&screen);
    settle(Millis(50));
    shoot("processor_puck_connecting");
    ProcessorPuck::standAsideFor(&screen);
    settle(Millis(50));
    for (int i = 0; i < 200 && ProcessorConnection::instance()->status() != ProcessorStatus::ready; ++i)
        settle(Millis(100));
    ASSERT_EQ(ProcessorConnection::instance()->status(), ProcessorStatus::ready);
    settle();
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(ProcessorPuck::isPanelOpen());

    ProcessorPuck::comeBackFor(&screen);
    settle();
    EXPECT_TRUE(button()->isVisible());
    EXPECT_TRUE(face()->connected());
    shoot("processor_puck_connected");
    auto leaving = slotOf(ProcessorConnection::instance()->disconnect());
    settle(Millis(2000));
}

// Paint events of a widget, as Qt sends them.
class PaintRecorder : public QObject {
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

// The layer shows only the button's circle while the panel is closed: the breathing repaints the circle's square
// (over the pixels kept under the face); with the panel open the whole face shows and is repainted.
TEST_F(PuckTest, TheBreathingRepaintsOnlyWhatTheLayerShows) {
    PaintRecorder recorder;
    face()->installEventFilter(&recorder);
    const QRect circle(PuckBody::kMargin, PuckBody::kMargin, PuckBody::kSize, PuckBody::kSize);
    struct Case {
        const char* name;
        bool panelOpen;
        QRect painted;
    };
    for (const Case& c : {Case{"closed", false, circle}, Case{"open", true, face()->rect()}}) {
        if (puck()->panelOpen() != c.panelOpen) puck()->togglePanel();
        settle(Millis(100));
        recorder.rects.clear();
        settle(Millis(400));
        ASSERT_FALSE(recorder.rects.isEmpty()) << c.name;
        QRect painted;
        for (const QRect& r : recorder.rects) painted |= r;
        EXPECT_EQ(painted, c.painted) << c.name;
    }
    face()->removeEventFilter(&recorder);
}

// The breath is slow: at rest the face paints ten frames a second, each once.
TEST_F(PuckTest, TheBreathAtRestPaintsTenFramesASecond) {
    PaintRecorder recorder;
    settle(Millis(100));
    face()->installEventFilter(&recorder);
    // Two seconds in steps shorter than a frame, as the running event loop goes.
    for (int i = 0; i < 100; ++i) settle(Millis(20));
    face()->removeEventFilter(&recorder);
    EXPECT_GE(recorder.rects.size(), 19);
    EXPECT_LE(recorder.rects.size(), 21);
}

// A page in one colour, changed by the test.
class ColourPage : public QWidget {
public:
    QColor colour{20, 30, 40};

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// A breathing frame paints the face alone over the pixels kept under it. The page under it changing just before a
// frame, in the same pass of the event loop, or just after it, shows through the face's see-through edge as a whole
// repaint shows it, and the frames after that are painted alone again.
TEST_F(PuckTest, APageChangingUnderTheBreathingFaceShowsThroughItsEdge) {
    auto* page = new ColourPage;
    app.navigator().pushPage(page, QStringLiteral("colour_page"));
    settle(Millis(600));
    auto* glow = puck()->findChild<FrameAnimation*>();
    ASSERT_NE(glow, nullptr);
    const QRect square(button()->mapTo(&app.window(), QPoint(0, 0)), button()->size());
    const auto onScreen = [&] { return app.window().screen()->grabWindow(app.window().winId()).toImage().copy(square); };
    const auto whole = [&] {
        // The face's holder is see-through: repainting it paints everything under it first.
        button()->repaint();
        return onScreen();
    };
    struct Case {
        const char* name;
        bool changeFirst;
        QColor colour;
    };
    for (const Case& c : {Case{"changed before the frame", true, QColor(220, 200, 40)},
                          Case{"changed after the frame", false, QColor(40, 200, 220)}}) {
        const int aloneBefore = face()->framesAlone();
        if (c.changeFirst) {
            page->colour = c.colour;
            page->update();
        }
        // A frame of the breath outside the scheduler's advance, as the running event loop delivers it.
        emit glow->ticked();
        if (!c.changeFirst) {
            page->colour = c.colour;
            page->update();
        }
        QCoreApplication::sendPostedEvents();
        const QImage shown = onScreen();
        EXPECT_EQ(shown, whole()) << c.name;
        EXPECT_EQ(shown.pixelColor(square.width() / 2, 2), c.colour) << c.name << ": the page around the face";
        settle(Millis(300));
        EXPECT_GT(face()->framesAlone(), aloneBefore) << c.name;
        const QImage later = onScreen();
        EXPECT_EQ(later, whole()) << c.name << ", frames later";
    }
}

TEST(PuckBodyTest, StrengthStaysWithinItsRangeWhenDisconnected) {
    EXPECT_DOUBLE_EQ(PuckBody::strength(false, 0.0), 0.2);
    EXPECT_DOUBLE_EQ(PuckBody::strength(false, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(PuckBody::strength(true, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(PuckBody::strength(true, 1.0), 1.0);
}

// The breathing face is drawn once per step of its breath, however many frames show it, and each step lies
// within 3 levels of the next, so a frame shows the exact face's pixels up to 2 levels (the halo's moving edge).
TEST(PuckBodyTest, EachStepOfTheBreathIsDrawnOnceAndStepsAreFine) {
    VirtualScheduler scheduler;
    auto* glow = new FrameAnimation(scheduler, Millis(3600));
    auto* body = new PuckBody(scheduler, glow);
    AlwaysDarkTheme face(body);
    face.setFixedSize(body->size());
    glow->setParent(&face);
    struct Case {
        const char* name;
        bool connected;
        int steps;
    };
    // Disconnected the strength runs from 0.2 to 0.8, connected from 0 to 1.
    const Case cases[] = {{"disconnected", false, 77}, {"connected", true, PuckBody::kBreathSteps + 1}};
    int made = 0;
    for (const Case& c : cases) {
        body->setState(c.connected, false, false);
        QImage previous;
        long previousStep = -1;
        int largest = 0;
        // Two whole breaths, at many more glow values than steps.
        for (int i = 0; i <= 2000; ++i) {
            glow->setValue((i % 1000) / 1000.0);
            const QImage shown = face.grab().toImage();
            const long step = std::lround(PuckBody::breathStep(PuckBody::strength(c.connected, body->glowValue())) *
                                          PuckBody::kBreathSteps);
            if (i <= 500 && step != previousStep && !previous.isNull())
                largest = std::max(largest, largestChannelDifference(previous, shown));
            previous = shown;
            previousStep = step;
        }
        made += c.steps;
        EXPECT_EQ(body->facesMade(), made) << c.name;
        EXPECT_LE(largest, 3) << c.name;
    }
}

// Started over stored preferences.
struct StoredCase {
    const char* name;
    nlohmann::json preferences;
    QPointF position;
    bool placedByUser;
    bool shown;
};

class PuckStartTest : public ::testing::TestWithParam<StoredCase> {
protected:
    void TearDown() override { ProcessorPuckPrefs::enabled().setValue(true); }
};

TEST_P(PuckStartTest, ReadsItsPreferences) {
    AppHarnessOptions options;
    options.preferences = GetParam().preferences;
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    app.window().resize(kWidth, kHeight);
    app.window().show();
    // Home sends the button aside: it is read over a plain page above home.
    app.navigator().pushPage(new QWidget, QStringLiteral("puck_host"));
    app.scheduler().advance(Millis(1000));
    QCoreApplication::processEvents();
    auto* puck = qobject_cast<ProcessorPuck*>(app.root().layers().layer(AppLayer::processorButton));
    ASSERT_NE(puck, nullptr);
    EXPECT_EQ(puck->position(), GetParam().position);
    EXPECT_EQ(puck->placedByUser(), GetParam().placedByUser);
    EXPECT_EQ(puck->findChild<QWidget*>("processor_puck_button")->isVisible(), GetParam().shown);
    if (!GetParam().placedByUser) {
        // A press and release without movement stores nothing.
        dragFace(puck->findChild<PuckBody*>("puck_body"), {});
        EXPECT_FALSE(app.storedPreferences().contains("processor_puck_dy"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stored, PuckStartTest,
    ::testing::Values(StoredCase{"nothing", nlohmann::json::object(), {0.94, 0.82}, false, true},
                      StoredCase{"dxOnly", {{"processor_puck_dx", 0.5}}, {0.94, 0.82}, false, true},
                      StoredCase{"both", {{"processor_puck_dx", 0.5}, {"processor_puck_dy", 0.25}}, {0.5, 0.25}, true, true},
                      StoredCase{"disabled", {{"processor_puck_enabled", false}}, {0.94, 0.82}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceControlVisibilityTest, AbsentMeansShownAndTheSetterStores) {
    QTemporaryDir folder;
    PreferenceStore store(folder.filePath("prefs.json"));
    EXPECT_TRUE(DeviceControlVisibility::isEnabled(store));
    EXPECT_TRUE(DeviceControlVisibility::setEnabled(store, false));
    PreferenceStore reread(folder.filePath("prefs.json"));
    reread.load();
    EXPECT_FALSE(DeviceControlVisibility::isEnabled(reread));
}

}  // namespace
}  // namespace quorvalen::testing
