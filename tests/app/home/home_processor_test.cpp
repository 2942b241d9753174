/*
 * Checks how home's processor pill, its ring and the haptics follow the connection to a simulated
 * processor. A fake radio is plugged in before start-up, the simulated device is added to it, and
 * the shared connection object is then driven through connecting, ready and dropped. Waiting is
 * done in rounds of virtual time until the status changes, so the tests depend on states and not
 * on exact delays.
 */
#include "home_fixture.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/initial/processor_pill.h"
#include "screens/initial/processor_ring.h"
#include "support/paint_counter.h"
#include <QScreen>
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {
namespace {

// Home over the app-wide connection to a simulated Sarvik behind the fake radio.
class HomeProcessorTest : public HomeFixture {
protected:
    const QString sarvikId = QStringLiteral("22:22");
    std::unique_ptr<SimulatedProcessor> sarvik;
    std::shared_ptr<FakeBleCentral> central;
    std::shared_ptr<ProcessorConnection> connection;

    void startWithSarvik(QSize size = {1280, 720}) {
        // The device and the radio need the application's scheduler, which exists only once the
        // harness is built, and the radio has to be plugged in before start-up. This hook runs
        // between the two.
        beforeStart = [this] {
            sarvik = std::make_unique<SimulatedProcessor>(app->scheduler(), ProcessorProfile::sarvik());
            central = std::make_shared<FakeBleCentral>(app->scheduler());
            app->plugins().bleCentral = central;
        };
        start({}, {}, size);
        // The radio is given a reference to the device, which the fixture owns.
        central->addProcessor(sarvikId, *sarvik);
        sarvik->setState(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
        connection = ProcessorConnection::instance();
        ASSERT_NE(connection, nullptr);
        signIn();
    }
    void TearDown() override {
        if (connection) {
            // Disconnecting takes virtual time, so the slot is held while 5 s pass and the
            // application is still alive. The base tear-down then ends it.
            auto leaving = slotOf(connection->disconnect());
            app->scheduler().advance(Millis(5000));
        }
        HomeFixture::TearDown();
    }
    // Starts a connection; the status is connecting until the radio answers.
    AsyncSlot<bool> beginConnect() {
        return slotOf(connection->connect({sarvikId, "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
    }
    void connectSarvik() {
        auto done = beginConnect();
        // Ready status alone is not enough: the controller has to exist too. The wait ends after
        // 400 rounds of 50 ms, 20 s of virtual time, and the check below then reports the status.
        for (int i = 0; i < 400 && !(connection->status() == ProcessorStatus::ready && connection->controller()); ++i)
            settle(1);
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
        settle();
    }
    void drop() {
        central->drop(sarvikId);
        // The loss is not noticed at once, so up to 5 s of virtual time are given for the status
        // to leave ready.
        for (int i = 0; i < 100 && connection->status() == ProcessorStatus::ready; ++i) settle(1);
        settle();
    }
    int count(HapticImpact impact) const { return int(haptics.count(impact)); }
};

TEST_F(HomeProcessorTest, ThePillShowsTheThreeLooksAndOpensTheSetup) {
    startWithSarvik();
    // The stage read the setting at start and stays quiet; the ring reads it at each new look.
    MotionSettings::setAnimationsEnabled(true);
    ProcessorPill* pill = home()->pill();
    EXPECT_EQ(pill->look(), ProcessorLook::notConnected);
    EXPECT_EQ(pill->text(), "Connect");
    EXPECT_EQ(pill->textColor(), QColor::fromRgba(0xFFFF4444));
    EXPECT_EQ(pill->label(), "No processor connected. Tap to connect");
    EXPECT_EQ(pill->accessibleName(), pill->label());
    EXPECT_EQ(ProcessorRing::periodOf(ProcessorLook::notConnected), Millis(1400));
    shoot("home_pill_not_connected_1280x720");

    auto connecting = beginConnect();
    // A single round of 50 ms is enough to show the new status but not to complete the connection.
    settle(1);
    ASSERT_EQ(connection->status(), ProcessorStatus::connecting);
    EXPECT_EQ(pill->text(), QStringLiteral("Connecting…"));
    EXPECT_EQ(pill->textColor(), QColor::fromRgba(0xFFFF4444));
    EXPECT_EQ(pill->label(), "Connecting to the processor");
    QWidget* arc = pill->findChild<QWidget*>("initial_processor_arc");
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(arc->isVisible());
    // One turn per 900 ms.
    const double at = pill->ring()->motion();
    app->scheduler().advance(Millis(450));
    // The motion runs from 0 to 1 and wraps, so the difference is taken modulo 1. Going from 0.7
    // to 0.2 gives -0.5 + 1 = 0.5, and going from 0.2 to 0.7 gives 1.5, which also wraps to 0.5:
    // half a turn in 450 ms.
    EXPECT_NEAR(std::fmod(pill->ring()->motion() - at + 1.0, 1.0), 0.5, 0.03);
    shoot("home_pill_connecting_1280x720");

    // The connection is already under way, so this waits for it here; connectSarvik() would begin
    // another.
    for (int i = 0; i < 400 && !(connection->status() == ProcessorStatus::ready && connection->controller()); ++i)
        settle(1);
    ASSERT_EQ(pill->look(), ProcessorLook::connected);
    EXPECT_EQ(pill->text(), "Nimbra Sarvik");
    EXPECT_EQ(pill->textColor(), QColor::fromRgba(0xFFDEDEDE));
    EXPECT_EQ(pill->label(), "Processor Nimbra Sarvik connected. Tap to see the connection");
    EXPECT_EQ(pill->ring()->period(), Millis(3000));
    EXPECT_FALSE(arc->isVisible());
    shoot("home_pill_connected_1280x720");

    // Without a name the pill falls back to "Processor". The label puts that word into its
    // sentence, hence the doubled word below.
    pill->setName(std::nullopt);
    EXPECT_EQ(pill->text(), "Processor");
    EXPECT_EQ(pill->label(), "Processor Processor connected. Tap to see the connection");

    click(pill);
    EXPECT_EQ(top(), "/processor-setup");
}

// The ring's halo spreads on its own frames over the stage standing still: each frame paints the ring alone over
// the pixels kept under it, never the stage again, and the window then shows what a whole repaint shows. Under
// another page the ring is hidden and its motion stops; it moves again once home is back.
TEST_F(HomeProcessorTest, TheRingsFramesPaintItAloneAndStopUnderAnotherPage) {
    startWithSarvik();
    MotionSettings::setAnimationsEnabled(true);
    ProcessorRing* ring = home()->pill()->ring();
    // The look was taken at start with animations off, so the ring has to take it again to read
    // the new setting and begin to move.
    ring->followLook();
    ASSERT_TRUE(ring->moving());
    // About half a second of frames passes before counting starts, so the first paints after the
    // change are left out.
    for (int i = 0; i < 30; ++i) app->scheduler().advance(Millis(16));
    testing::PaintCounter counter(&app->window());
    for (int i = 0; i < 60; ++i) app->scheduler().advance(Millis(16));
    // 60 frames are advanced; asking for 50 leaves room for a few that paint nothing.
    EXPECT_GE(counter.paintsOf("quorvalen::ProcessorRing"), 50) << counter.painted().toStdString();
    EXPECT_EQ(counter.paints(), counter.paintsOf("quorvalen::ProcessorRing")) << counter.painted().toStdString();
    QWidget& window = app->window();
    const QRect area(ring->mapTo(&window, QPoint(0, 0)), ring->size());
    // Reads the pixels the window already shows. Grabbing the widget would render it anew and hide
    // what the ring's own frames left behind.
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(area); };
    const QImage alone = onScreen();
    // The pill is see-through: repainting it paints the stage under it and the ring again.
    home()->pill()->repaint();
    EXPECT_EQ(onScreen(), alone);

    app->navigator().pushPage(new QWidget, QStringLiteral("over_home"));
    settle();
    EXPECT_FALSE(ring->moving()) << "hidden under another page";
    app->navigator().pop();
    settle();
    EXPECT_TRUE(ring->moving()) << "home is back";
}

TEST_F(HomeProcessorTest, WithAnimationsOffTheRingStandsAtTheStart) {
    startWithSarvik();
    auto connecting = beginConnect();
    settle(1);
    ASSERT_EQ(home()->pill()->look(), ProcessorLook::connecting);
    // The fixture switches animations off before each test. The look still changes to connecting,
    // but the motion stays at exactly 0 while time passes.
    EXPECT_FALSE(home()->pill()->ring()->moving());
    app->scheduler().advance(Millis(450));
    EXPECT_EQ(home()->pill()->ring()->motion(), 0.0);
}

TEST_F(HomeProcessorTest, HapticsAreFeltOnlyOnShowAndADropOnlyOnceBetweenConnections) {
    startWithSarvik();
    EXPECT_TRUE(haptics.isEmpty()) << "the state at start is never felt";
    connectSarvik();
    EXPECT_EQ(count(HapticImpact::success), 1);

    app->navigator().pushNamed("/landing");
    settle(12);
    drop();
    EXPECT_NE(connection->status(), ProcessorStatus::ready);
    back();
    // The drop happened while home was covered, so it is neither felt then nor made up for on
    // return.
    EXPECT_EQ(count(HapticImpact::error), 0) << "covered by another page, and not on return either";

    connectSarvik();
    EXPECT_EQ(count(HapticImpact::success), 2);
    drop();
    // The earlier drop left this count at 0, so the one error belongs to the drop that happened
    // with home on show.
    EXPECT_EQ(count(HapticImpact::error), 1);
}

}  // namespace
}  // namespace quorvalen::testing
