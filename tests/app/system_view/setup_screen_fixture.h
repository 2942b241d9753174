/*
 * Runs the started application in a test, from its start to a connected simulated processor, and
 * reads back both what the window shows and which commands reached the device. SetUp starts the
 * app and registers the simulator, open pushes the setup route, and connectLumetra brings the link
 * to ready. The app, the simulator and the fake central share one virtual clock, which settle
 * advances, so waits of many seconds cost no real time. Widgets are looked up by object name and
 * clicked with mouse events.
 */
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/motion/motion_settings.h"
#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/system_view/processor/processor_setup_page.h"
#include "screens/system_view/processor/setup_rail.h"
#include "screens/system_view/system_view.h"
#include "services/haptic_feedback.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

// The route "/processor-setup" of a started application whose app-wide connection reaches a simulated
// Lumetra through the fake central, on the virtual clock; haptic impacts are recorded.
class SetupScreenFixture : public ::testing::Test {
protected:
    static AppHarnessOptions options() {
        AppHarnessOptions o;
        o.configureServices = [](AppServices& services) { services.makeProcessorButton = nullptr; };
        return o;
    }

    SetupScreenFixture() : SetupScreenFixture(options()) {}
    explicit SetupScreenFixture(AppHarnessOptions harnessOptions) : app(std::move(harnessOptions)) {}

    // The declaration order matters: clock refers into app, and lumetra and central are built on
    // clock, so app must be constructed first and destroyed last.
    AppHarness app;
    VirtualScheduler& clock = app.scheduler();
    const QString lumetraId = QStringLiteral("11:11");
    SimulatedProcessor lumetra{clock, ProcessorProfile::lumetra()};
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<ProcessorConnection> connection;
    QList<HapticImpact> impacts;

    void SetUp() override {
        // The fake central has to be in place before start, so that the starting app finds it.
        app.plugins().bleCentral = central;
        ASSERT_TRUE(app.start());
        app.window().resize(1280, 720);
        app.window().show();
        clock.runDue();
        central->addProcessor(lumetraId, lumetra);
        lumetra.setState(SimulatedProcessorState::sample(ProcessorProfile::lumetra()));
        connection = ProcessorConnection::instance();
        ASSERT_NE(connection, nullptr);
        // The receiver captures this fixture, so TearDown has to clear it before the fixture is
        // gone.
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { impacts << impact; });
        ProcessorPuck::setPanelOpen(false);
    }

    // Pages are popped before the disconnect, and each step gets virtual time to finish while the
    // members still exist. Animations are switched back on because a test may have turned them
    // off.
    void TearDown() override {
        while (app.navigator().canPop()) app.navigator().pop();
        settle(Millis(100));
        auto leaving = slotOf(connection->disconnect());
        settle(Millis(5000));
        HapticFeedback::setReceiverForTesting({});
        MotionSettings::setAnimationsEnabled(true);
    }

    // Three ways: "grave" on outputs 0 and 1, "medio" on 2 and 3, "agudo" on 4.
    void declareThreeWays() {
        app.scope().preferences().setString(
            ("dc_system_" + lumetraId).toStdString(),
            R"({"vias":[{"id":"grave","role":"grave","channels":[0,1]},{"id":"medio","role":"medio","channels":[2,3]},)"
            R"({"id":"agudo","role":"tweeter","channels":[4]}]})");
    }

    ProcessorSetupScreen* open() {
        app.navigator().pushNamed(QStringLiteral("/processor-setup"));
        settle(Millis(600));
        return screen();
    }
    // Leaves the link ready with a controller, plus 3 s for the first reads. A failed assertion
    // ends just this helper, not the calling test.
    void connectLumetra() {
        central->setScanResults({FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", -60)});
        auto done = slotOf(connection->connect({lumetraId, "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
        settle(Millis(20000));
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
        ASSERT_NE(connection->controller(), nullptr);
        settle(Millis(3000));
    }

    // Posted Qt events go first because they may schedule work on the clock; the second round
    // delivers what the advance posted, and runDue then runs what has become due without moving
    // time.
    void settle(Millis budget = Millis(400)) {
        QCoreApplication::sendPostedEvents();
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
        clock.runDue();
    }

    ProcessorSetupScreen* screen() { return find<ProcessorSetupScreen>("processor_setup_screen"); }
    template <typename T = QWidget>
    T* find(const QString& key) {
        // Hidden widgets with the same name are skipped, the last visible one wins, and null means
        // nothing is shown.
        T* found = nullptr;
        for (T* candidate : app.window().findChildren<T*>(key))
            if (candidate->isVisible()) found = candidate;
        return found;
    }
    bool shown(const QString& key) { return find(key) != nullptr; }
    // A null point stands for the centre, and QPoint(0, 0) is null too, so the exact top-left
    // corner cannot be asked for.
    void click(QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
        settle(Millis(50));
    }
    int mark() const { return int(lumetra.commands().size()); }
    QStringList commandsSince(int from, const QString& prefix = {}) const {
        QStringList list;
        for (qsizetype i = from; i < lumetra.commands().size(); ++i)
            if (lumetra.commands()[i].startsWith(prefix)) list << lumetra.commands()[i];
        return list;
    }
    void shoot(const QString& name) { EXPECT_TRUE(saveScreenshot(app.window(), name)); }
};

}  // namespace quorvalen::testing
