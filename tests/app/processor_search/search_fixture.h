/*
 * Puts tests of the processor screens on a complete application with a fake radio and one virtual
 * clock, so that connecting, reading and fading need no real waiting. SetUp starts the application
 * and registers the simulators; a test then calls advertise() and show() as it needs them, and
 * finds, clicks and reads widgets by object name. Virtual time passes when a helper or a test
 * advances the clock, and settle() does so together with delivering queued Qt events.
 */
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "screens/device_control/search/processor_password_dialog.h"
#include "screens/device_control/search/processor_search_view.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/services/processor_password_store.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

namespace quorvalen::testing {

// A started application whose page is the processor search view over a real connection, reaching
// simulated processors through the fake central on the harness's virtual clock: a Lumetra, a
// Sarvik, a Corvane and an unnamed device advertising only the service.
class SearchFixture : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The application comes first
    // because the clock is its scheduler, and the simulators, radio and connection below all use
    // that clock.
    AppHarness app;
    VirtualScheduler& clock = app.scheduler();
    const QString lumetraId = QStringLiteral("11:11");
    const QString sarvikId = QStringLiteral("22:22");
    const QString corvaneId = QStringLiteral("33:33");
    const QString unnamedId = QStringLiteral("44:44");
    SimulatedProcessor lumetra{clock, ProcessorProfile::lumetra()};
    SimulatedProcessor sarvik{clock, ProcessorProfile::sarvik()};
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    // The link factory captures this, so the connection must not ask for a new link once the
    // fixture has gone.
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::create(
        [this] { return BleProcessorLink::create(central, clock); }, clock,
        std::make_shared<PrefsPasswordStore>(preferences));
    ProcessorSearchView* view = nullptr;

    void SetUp() override {
        // The app-wide connection and screen-owned links reach the same fake radio.
        app.plugins().bleCentral = central;
        // A failure here leaves SetUp at once, and GoogleTest then skips the test body.
        ASSERT_TRUE(app.start());
        app.window().resize(720, 900);
        app.window().show();
        // Home's stage rests under a plain page while processors connect on the virtual clock.
        app.navigator().pushPage(new QWidget, QStringLiteral("search_base"));
        clock.runDue();
        central->addProcessor(lumetraId, lumetra);
        central->addProcessor(sarvikId, sarvik);
        lumetra.setState(SimulatedProcessorState::neutral(ProcessorProfile::lumetra()));
        sarvik.setState(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    }

    void TearDown() override {
        // Disconnecting is asynchronous: it needs the clock to move, and gets 5 s of virtual time
        // while the simulators and the radio still exist.
        auto leaving = slotOf(connection->disconnect());
        clock.advance(Millis(5000));
    }

    void show() {
        view = new ProcessorSearchView(connection, clock);
        app.navigator().pushPage(view, QStringLiteral("search_host"));
        QCoreApplication::sendPostedEvents();
        clock.runDue();
        clock.advance(Millis(50));
    }

    // Lumetra's signal is adjustable to change its place among the others: the default -60 is the
    // strongest, while -75 falls behind Corvane at -70 but stays ahead of Sarvik at -80. SetUp
    // registers simulators for Lumetra and Sarvik; the other two are just advertisements.
    void advertise(int lumetraRssi = -60) {
        central->setScanResults({FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", lumetraRssi),
                                 FakeBleCentral::advertisement(sarvikId, "Nimbra Sarvik", -80),
                                 FakeBleCentral::advertisement(corvaneId, "Nimbra Corvane", -70),
                                 FakeBleCentral::advertisement(unnamedId, "", -95)});
        settle(Millis(300));
    }

    // Lets queued events and virtual time run (fades, radio, reads).
    void settle(Millis budget = Millis(400)) {
        // Queued events go first because they may start timers that the advance has to reach. The
        // second round delivers what those timers posted and then runs the work that became due.
        QCoreApplication::sendPostedEvents();
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
        clock.runDue();
    }

    template <typename T = QWidget>
    T* find(const QString& key) {
        T* found = nullptr;
        // Several widgets may carry one name, so hidden ones are passed over and the last visible
        // match wins. The result is null when there is none.
        for (T* candidate : app.window().findChildren<T*>(key))
            if (candidate->isVisible()) found = candidate;
        return found;
    }

    // A missing label gives a text with its key, so that a failed comparison names what was not
    // found.
    QString textOf(const QString& key) {
        auto* label = find<QLabel>(key);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(key);
    }

    void click(QWidget* widget) {
        // A null widget ends this helper but not the calling test, which goes on with its next
        // line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        settle(Millis(50));
    }

    void click(const QString& key) { click(find(key)); }

    QPushButton* connectButton(const QString& remoteId) {
        // Goes through the card because the button's own name does not carry the device id.
        QWidget* card = find("scan_connect_" + remoteId);
        return card ? card->findChild<QPushButton*>("device_card_connect") : nullptr;
    }

    QList<ProcessorPasswordDialog*> openPasswordDialogs() {
        QList<ProcessorPasswordDialog*> open;
        for (auto* dialog : app.window().findChildren<ProcessorPasswordDialog*>("dc_password_dialog"))
            if (dialog->isOpen() && dialog->isVisible()) open << dialog;
        return open;
    }

    ProcessorPasswordDialog* passwordDialog() {
        const auto open = openPasswordDialogs();
        return open.isEmpty() ? nullptr : open.last();
    }

    QString dialogTitle() {
        ProcessorPasswordDialog* dialog = passwordDialog();
        return dialog ? dialog->findChild<QLabel*>("dc_password_title")->text() : QString();
    }

    void shoot(const QString& name) { EXPECT_TRUE(saveScreenshot(app.window(), name)); }
};

}  // namespace quorvalen::testing
