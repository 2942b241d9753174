/*
 * Drives a SystemScene on the harness's virtual clock through its entrance, rest, taps, drags and
 * model changes. A test opens the scene, lets time pass with settle, and then reads the current
 * frame, the tags or the number of paints. A tapped way makes a full circle: the scene reports it,
 * the fixture records it in pointed and hands it back through setConfiguration, and the poses
 * follow. Changes to model made before open are part of the first scene, while later ones reach it
 * through setConfiguration.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "scene_ways.h"
#include "screens/system_view/scene/system_scene.h"
#include "screens/system_view/system_view_format.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "theme/always_dark_theme.h"

namespace quorvalen::testing {
namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Counting starts here, so a counter made after the entrance leaves the entrance's paints out.
    // Qt removes the filter when the counter is destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so counting does not stop the painting.
        return false;
    }
};

// The scene on a page of the app, pointed ways reported back as the system view would take them.
class SceneScreen : public ::testing::Test {
protected:
    AppHarness app;
    VirtualScheduler& clock = app.scheduler();
    SystemViewModel model = fiveWays();
    SystemViewFormat format{"en"};
    QList<std::optional<QString>> pointed;
    SystemScene* scene = nullptr;
    QWidget* page = nullptr;

    // The setting is static and outlives the fixture. Without this, a test that turns animations
    // off would leave them off for the next one.
    void TearDown() override { MotionSettings::setAnimationsEnabled(true); }

    // The app's window has overlays of its own that repaint; alone, only the scene's own frames paint it.
    std::unique_ptr<QWidget> alone;

    // The animation setting comes first, so the app and the scene both start under it. The ASSERT
    // returns from this helper only, so a failed start leaves scene null.
    void open(bool ambient, bool animations = true, bool onPlate = false, bool inTheApp = true) {
        MotionSettings::setAnimationsEnabled(animations);
        ASSERT_TRUE(app.start());
        app.window().resize(760, 480);
        app.window().show();
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        // The callback reads the scene member, which is assigned only once the constructor has
        // returned, so it relies on not being called during construction.
        scene = new SystemScene(
            clock, model, std::nullopt,
            [this](const std::optional<QString>& way) {
                pointed.append(way);
                scene->setConfiguration(model, way);
            },
            [this](double ms) { return format.delay(ms); }, ambient);
        // The cast gives both branches the common type QWidget*, since the two classes have no
        // implicit conversion to each other.
        layout->addWidget(onPlate ? static_cast<QWidget*>(new InstrumentPlate(scene)) : scene);
        if (inTheApp) {
            app.navigator().pushPage(page, QStringLiteral("scene_host"));
        } else {
            // Outside the app the fixture owns the page. As the last member, alone is destroyed
            // first, while the clock, model and format that the scene uses still exist.
            alone.reset(page);
            page->resize(760, 480);
            page->show();
        }
        // A zero budget skips the loop: pending events are delivered but the clock stands still,
        // so the entrance is still ahead.
        settle(Millis(0));
    }
    // Time moves in whole steps of 16 ms, so a budget is rounded up: 250 ms becomes 16 steps, or
    // 256 ms. Events are delivered after each step, so that the work one step posts is done before
    // the next.
    void settle(Millis budget) {
        QCoreApplication::sendPostedEvents();
        for (Millis t{0}; t < budget; t += Millis(16)) {
            clock.advance(Millis(16));
            QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::processEvents();
    }
    // Projects the point in the middle of a box, half the stack's depth towards the front, to
    // widget coordinates. It depends on the scene's present size, so it is called after open has
    // laid the page out.
    QPoint frontCentreOf(int box) const {
        const SceneGeometry geometry = scene->geometryIn(QSizeF(scene->size()));
        return projectThrough(geometry.camera().matrix * geometry.boxSpace(box), 0, 0, scene->stack().depth / 2)
            .toPoint();
    }
};

TEST_F(SceneScreen, EntranceThenRestWithoutTicker) {
    open(false, true, false, false);
    EXPECT_TRUE(scene->tickerRunning()) << "the entrance runs";
    EXPECT_EQ(scene->accessibleName(), "The system in 3D. Each way's numbers are on its card.");
    settle(Millis(250));
    // After 256 ms the entrance is under way: the first box has begun to appear and the last is
    // not yet fully there.
    EXPECT_GT(scene->frame().poses[0].presence, 0.0);
    EXPECT_LT(scene->frame().poses[4].presence, 1.0);
    settle(Millis(4000));
    EXPECT_FALSE(scene->tickerRunning());
    EXPECT_DOUBLE_EQ(scene->frame().turn, -0.52);

    PaintCounter counter(scene);
    settle(Millis(10'000));
    EXPECT_EQ(counter.paints, 0) << "an idle scene that is not ambient gets no paint";
}

TEST_F(SceneScreen, AnIdleAmbientSceneAtMostOneFramePer33Ms) {
    open(true, true, false, false);
    settle(Millis(4000));
    EXPECT_TRUE(scene->tickerRunning());
    PaintCounter counter(scene);
    settle(Millis(1000));
    // The lower bound shows that the scene does move. The upper one is an integer division, 1000 /
    // 33 = 30.
    EXPECT_GT(counter.paints, 10);
    EXPECT_LE(counter.paints, 1000 / 33);
}

TEST_F(SceneScreen, AnimationsOffShowTheFinalStateAndIgnoreDrags) {
    open(true, false, false, false);
    EXPECT_FALSE(scene->tickerRunning()) << "no ticker while idle, even when ambient is asked";
    EXPECT_DOUBLE_EQ(scene->frame().poses[4].presence, 1.0);
    const QPoint at = frontCentreOf(2);
    // At the 0.008 per pixel that the drag test expects, 120 pixels would turn the stack by 0.96.
    // With animations off the turn stays exactly at rest.
    QTest::mousePress(scene, Qt::LeftButton, {}, at);
    QTest::mouseMove(scene, at + QPoint(60, 0));
    QTest::mouseMove(scene, at + QPoint(120, 0));
    QTest::mouseRelease(scene, Qt::LeftButton, {}, at + QPoint(120, 0));
    EXPECT_DOUBLE_EQ(scene->frame().turn, -0.52);
    PaintCounter counter(scene);
    settle(Millis(10'000));
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(SceneScreen, TapsPointWaysAndDragsTurnTheStack) {
    open(false);
    settle(Millis(250));
    saveScreenshot(scene, "system_scene_mid_entrance");
    settle(Millis(4000));
    saveScreenshot(scene, "system_scene_at_rest");
    // Box 1 is the second way of fiveWays, "grave". The boxes follow the order of the vias.
    QTest::mouseClick(scene, Qt::LeftButton, {}, frontCentreOf(1));
    ASSERT_EQ(pointed.size(), 1);
    EXPECT_EQ(pointed.back(), "grave");
    settle(Millis(1500));
    EXPECT_NEAR(scene->frame().poses[1].pointed, 1.0, 1e-3);
    EXPECT_NEAR(scene->frame().poses[0].dimmed, 1.0, 1e-3);
    saveScreenshot(scene, "system_scene_pointed");
    QTest::mouseClick(scene, Qt::LeftButton, {}, frontCentreOf(1));
    EXPECT_EQ(pointed.back(), std::nullopt) << "tapping the pointed box points nothing";
    // A tap in the corner misses the boxes but still reports an empty choice. That is the third
    // entry in pointed, which the count after the drag relies on.
    QTest::mouseClick(scene, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(pointed.back(), std::nullopt);

    const QPoint at = frontCentreOf(2);
    QTest::mousePress(scene, Qt::LeftButton, {}, at);
    QTest::mouseMove(scene, at + QPoint(30, 0));
    QTest::mouseMove(scene, at + QPoint(80, 0));
    // 80 pixels from the press give -0.52 + 0.64 = 0.12. The tolerance of 0.096 is worth 12 pixels
    // of travel.
    EXPECT_NEAR(scene->frame().turn, -0.52 + 0.008 * 80, 0.008 * 12) << "the drag turns with the finger";
    QTest::mouseRelease(scene, Qt::LeftButton, {}, at + QPoint(80, 0));
    EXPECT_EQ(pointed.size(), 3u) << "a drag points nothing";
    settle(Millis(3000));
    // The turn is not kept after the release: the stack goes back to its resting angle.
    EXPECT_DOUBLE_EQ(scene->frame().turn, -0.52);
}

TEST_F(SceneScreen, ModelChangesRingOrRebuild) {
    open(false);
    settle(Millis(4000));
    // The address is kept to tell an updated stack from a rebuilt one.
    const SpeakerStack* before = &scene->stack();
    // A gain leaves the shape of the stack alone, so the same stack stays and only the changed
    // way's pose carries a change for a while.
    model.vias[2].gainDb = -4.0;
    scene->setConfiguration(model, std::nullopt);
    EXPECT_EQ(&scene->stack(), before);
    EXPECT_TRUE(scene->tickerRunning());
    settle(Millis(300));
    EXPECT_TRUE(scene->frame().poses[2].change);
    EXPECT_FALSE(scene->frame().poses[1].change);
    settle(Millis(600));
    EXPECT_FALSE(scene->tickerRunning());

    // A driver count alters the shape: "medio" goes from 4 to 6 spots, which takes a new stack.
    model.vias[2].transducerCount = 6;
    scene->setConfiguration(model, std::nullopt);
    EXPECT_EQ(scene->stack().boxes[2].spots.size(), 6);
    EXPECT_FALSE(scene->motion().isMoving()) << "a new stack comes at rest, without an entrance";
}

TEST_F(SceneScreen, TagsOfMutedInvertedAndDelayedWays) {
    // Set before open, because the scene is constructed from the model there.
    model.vias[1].allMuted = true;
    model.vias[1].polarityInverted = true;
    model.vias[1].delayMs = 1.5;
    model.vias[3].delayMs = 0.4;
    open(false);
    settle(Millis(4000));
    const QList<SceneTag> tags = scene->tags();
    EXPECT_EQ(tags[1], (SceneTag{QStringLiteral("1.50 ms"), true, true}));
    EXPECT_EQ(tags[3], (SceneTag{QStringLiteral("0.40 ms"), false, false}));
    EXPECT_TRUE(tags[0].isEmpty());
    EXPECT_DOUBLE_EQ(scene->frame().poses[1].setBack, 5.0);
    saveScreenshot(scene, "system_scene_tags");
}

TEST_F(SceneScreen, LightThemeOnItsInstrumentPlate) {
    open(true, true, true);
    // The theme changes once the scene is already on its plate, so the picture also covers a
    // switch while it is shown.
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    settle(Millis(4000));
    saveScreenshot(app.window(), "system_scene_light_plate");
}

TEST(SceneAccessibleLabel, InThreeLanguages) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    VirtualScheduler& clock = app.scheduler();
    const std::pair<AppLocale, const char*> cases[] = {
        {AppLocale::spanish(), "El sistema en 3D. Los números de cada vía están en las tarjetas."},
        {AppLocale::brazilianPortuguese(), "O sistema em 3D. Os números de cada via estão nos cartões."},
    };
    for (const auto& [locale, label] : cases) {
        // The locale is set and its events delivered before the scene is made, so the name is
        // already in that language when it is read.
        app.scope().locale().setLocale(locale);
        QCoreApplication::sendPostedEvents();
        auto* scene = new SystemScene(clock, fiveWays(), std::nullopt, {}, {}, false);
        app.navigator().pushPage(scene, QStringLiteral("scene_label"));
        EXPECT_EQ(scene->accessibleName(), QString::fromUtf8(label));
    }
}

}  // namespace
}  // namespace quorvalen::testing
