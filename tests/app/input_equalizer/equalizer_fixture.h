/*
 * Test base that starts the application on a virtual clock and gives it a simulated processor to
 * talk to. SetUp puts the fake central in place before the application starts, then registers the
 * simulated device; a test calls connectSarvik() and drives widgets by object name. Time stands
 * still until settle() advances the clock, so effects that take time need a settle before they are
 * checked. The pair mark() and commandsSince() gives the commands the device got after a point in
 * the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/motion/accessible_navigation.h"
#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/haptic_feedback.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

// A started application whose app-wide connection reaches a simulated Sarvik (28 equalizer bands)
// through the fake central, all on the virtual clock; haptic impacts are recorded.
class EqualizerFixture : public ::testing::Test {
protected:
    // Static because it is called while the app member is being built.
    static AppHarnessOptions options() {
        AppHarnessOptions o;
        o.configureServices = [](AppServices& services) { services.makeProcessorButton = nullptr; };
        return o;
    }

    AppHarness app{options()};
    // Refers into app, and sarvik and central are built on it, so these members must stay in this
    // order.
    VirtualScheduler& clock = app.scheduler();
    const QString sarvikId = QStringLiteral("22:22");
    SimulatedProcessor sarvik{clock, ProcessorProfile::sarvik()};
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    std::shared_ptr<ProcessorConnection> connection;
    QList<HapticImpact> impacts;

    void SetUp() override {
        app.plugins().bleCentral = central;
        ASSERT_TRUE(app.start());
        app.window().resize(720, 900);
        app.window().show();
        // Home rests under a plain page: it neither moves nor feels the processor while the tests connect.
        app.navigator().pushPage(new QWidget, QStringLiteral("equalizer_base"));
        clock.runDue();
        central->addProcessor(sarvikId, sarvik);
        sarvik.setState(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
        connection = ProcessorConnection::instance();
        ASSERT_NE(connection, nullptr);
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { impacts << impact; });
    }

    void TearDown() override {
        while (app.navigator().canPop()) app.navigator().pop();
        settle(Millis(100));
        auto leaving = slotOf(connection->disconnect());
        settle(Millis(5000));
        // The receiver captures this fixture and would dangle after the test if it stayed set.
        HapticFeedback::setReceiverForTesting({});
        AccessibleNavigation::setActive(false);
    }

    void connectSarvik() {
        auto done = slotOf(connection->connect({sarvikId, "Nimbra Sarvik", -60, &ProcessorProfile::sarvik()}));
        settle(Millis(20000));
        // A failed ASSERT in here ends just this helper; the calling test goes on.
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
        ASSERT_NE(connection->controller(), nullptr);
    }

    // Lets queued events and virtual time run.
    void settle(Millis budget = Millis(400)) {
        // Events first, as they may start timers; then the clock; then the events those timers
        // posted, and whatever these made due at the same moment.
        QCoreApplication::sendPostedEvents();
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
        clock.runDue();
    }

    PreferenceStore& preferences() { return app.scope().preferences(); }

    template <typename T = QWidget>
    T* find(const QString& key) {
        // Hidden matches are passed over; with several visible ones the last wins, and with none
        // the result is null.
        T* found = nullptr;
        for (T* candidate : app.window().findChildren<T*>(key))
            if (candidate->isVisible()) found = candidate;
        return found;
    }
    bool shown(const QString& key) { return find(key) != nullptr; }

    void press(QWidget* w, QPoint at = {}) {
        // A null point stands for the centre, so QPoint(0, 0) cannot be pressed as such.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }
    void release(QWidget* w, QPoint at = {}) {
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        settle(Millis(50));
    }
    int mark() const { return int(sarvik.commands().size()); }
    QStringList commandsSince(int from, const QString& prefix = {}) const {
        QStringList list;
        for (qsizetype i = from; i < sarvik.commands().size(); ++i)
            if (sarvik.commands()[i].startsWith(prefix)) list << sarvik.commands()[i];
        return list;
    }
    void shoot(const QString& name) { EXPECT_TRUE(saveScreenshot(app.window(), name)); }
};

}  // namespace quorvalen::testing
