/*
 * Builds the setup screen's state without any window and links it to two simulated processors
 * through a fake central. A test normally stores a declaration, calls makeState, connects with
 * connectTo and then moves the clock; connectedWithWays does these steps for the common case. The
 * connection, the state and the simulators share the clock, while the declarations lie in a
 * preference file in a temporary folder. Results are read from the state, from the command log of
 * the Lumetra and from the recorded haptic impacts.
 */
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/system_view/processor/processor_setup_screen.h"
#include "services/haptic_feedback.h"
#include "support/ble/fake_ble_central.h"
#include "support/simulated_processor/simulated_processor.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// The setup screen's state over the app-wide kind of connection, reaching simulated processors.
class SetupStateFixture : public ::testing::Test {
protected:
    const QString lumetraId = QStringLiteral("11:11");
    const QString sarvikId = QStringLiteral("22:22");
    // The order of these members is needed: central uses clock, preferences takes its path from
    // folder, and connection uses all of them. The state is declared later and so is destroyed
    // before them.
    VirtualScheduler clock;
    std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>(clock);
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::create(
        [this] { return BleProcessorLink::create(central, clock); }, clock,
        std::make_shared<PrefsPasswordStore>(preferences));
    SimulatedProcessor lumetra{clock, ProcessorProfile::lumetra()};
    SimulatedProcessor sarvik{clock, ProcessorProfile::sarvik()};
    std::unique_ptr<ProcessorSetupScreenState> state;
    QList<HapticImpact> impacts;

    void SetUp() override {
        lumetra.setState(SimulatedProcessorState::sample(ProcessorProfile::lumetra()));
        central->addProcessor(lumetraId, lumetra);
        central->addProcessor(sarvikId, sarvik);
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { impacts << impact; });
        ProcessorPuck::setPanelOpen(false);
    }
    void TearDown() override {
        // The state goes first so that it does not react to the disconnect that follows.
        state.reset();
        // Let the link, its searches and the controller's waits end with the test.
        auto leaving = slotOf(connection->disconnect());
        clock.advance(Millis(30000));
        auto stopping = slotOf(connection->stopScan());
        clock.advance(Millis(30000));
        HapticFeedback::setReceiverForTesting({});
        ProcessorPuck::setPanelOpen(false);
    }

    void declare(const QString& id, const std::string& json) {
        preferences.setString(("dc_system_" + id).toStdString(), json);
    }
    // The state does nothing of its own until start is called, so both steps belong together. A
    // declaration stored before this is found when a processor connects.
    void makeState() {
        state = std::make_unique<ProcessorSetupScreenState>(connection, preferences,
                                                            AiBackendSettingsService(preferences, {}), clock,
                                                            lookupAppLocalizations(AppLocale::english()));
        state->start();
    }
    // Knows just the processors the connection has already discovered. An unknown id marks the
    // test as failed but goes on with an empty processor.
    DiscoveredProcessor found(const QString& remoteId) const {
        for (const auto& processor : connection->processors())
            if (processor.remoteId == remoteId) return processor;
        ADD_FAILURE() << "not found";
        return {};
    }
    void connectTo(const QString& remoteId) {
        connection->startScan();
        // Both processors are advertised whichever one is wanted, so a test can later switch to
        // the Sarvik through found without another search.
        central->setScanResults({FakeBleCentral::advertisement(sarvikId, "Nimbra Sarvik", -80),
                                 FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", -60)});
        auto done = slotOf(connection->connect(found(remoteId)));
        clock.advance(Millis(20000));
        ASSERT_TRUE(done.isDone());
        ASSERT_TRUE(done.result());
    }
    // Connected to the Lumetra with "grave" on outputs 0 and 1 and "agudo" on 2; the first re-read done.
    void connectedWithWays() {
        declare(lumetraId, R"({"vias":[{"id":"grave","role":"grave","channels":[0,1]},)"
                           R"({"id":"agudo","role":"tweeter","channels":[2]}]})");
        makeState();
        connectTo(lumetraId);
        clock.advance(Millis(3000));
        ASSERT_TRUE(state->system());
        // Forgets impacts from connecting, so tests count their own.
        impacts.clear();
    }
    std::function<QCoro::Task<WriteOutcome>(int)> gainWrite(double db) {
        // The controller is taken when the write is made, not when it runs, so a queued write
        // stays tied to the processor it was meant for.
        auto d = connection->controller();
        return [d, db](int output) { return d->setGain(output, db); };
    }
    QStringList commandsSince(qsizetype from, const QString& prefix) const {
        QStringList list;
        for (qsizetype i = from; i < lumetra.commands().size(); ++i)
            if (lumetra.commands()[i].startsWith(prefix)) list << lumetra.commands()[i];
        return list;
    }
    // Advances until the key's write has answered (before the next background re-read clears a mark).
    void settle(const SettingKey& key) {
        // The limit is 300 steps of 50 ms, or 15 s of virtual time; a write still under way then
        // fails the assertion.
        for (int i = 0; i < 300 && state->settingStateOf(key) == SettingState::onItsWay; ++i) clock.advance(Millis(50));
        ASSERT_NE(state->settingStateOf(key), SettingState::onItsWay);
    }
    SettingState stateOf(const QString& way, SystemSetting setting) const { return state->settingStateOf({way, setting}); }
};

}  // namespace quorvalen::testing
