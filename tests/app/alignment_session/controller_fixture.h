/*
 * Gives the controller tests a real controller whose engines, meters, sign-in token and context
 * are scripted, while its HTTP requests go to the local test server. A test calls build() first,
 * then passes each controller task to complete(), which pumps the server until the task ends. The
 * store, the engine log and the list of steps stay open to the test, so it can check what was
 * saved and what happened in which order.
 */
#pragma once

#include "app/backend/backend_fixture.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "support/alignment_service_script.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "support/scripted_alignment_engine.h"

namespace quorvalen::testing {

// A controller over the scripted engines and meters, talking to the alignment-service script.
class AlignmentControllerFixture : public BackendFixture {
protected:
    using Script = AlignmentServiceScript;
    using Controller = AiAlignmentController;

    // The base comes first, then the locale: tests compare messages such as "Try again, or end the
    // session." in English, whatever the machine's language.
    void SetUp() override {
        BackendFixture::SetUp();
        syncActiveLocale(AppLocale::fromTag("en"));
    }
    // The controller goes before the locale cache and the backend it works with, the reverse of
    // the order in which they were set up.
    void TearDown() override {
        controller.reset();
        clearActiveLocaleCache();
        BackendFixture::TearDown();
    }

    // Builds the controller over a store holding the given preferences; the interface engine is
    // kept for the test to drive.
    void build(const nlohmann::json& preferences = nlohmann::json::object(),
               std::shared_ptr<PreferenceStore> existing = nullptr) {
        // A store passed in wins and the preferences are then ignored; this lets a second
        // controller start from what an earlier one saved.
        store = existing ? existing : makeStore(preferences);
        auto engine = std::make_unique<ScriptedAlignmentEngine>("interface", log);
        // The raw pointer is taken before the engine moves into the components. The controller
        // owns engine and meter from then on, so both pointers are good only while it lives.
        interfaceEngine = engine.get();
        auto meter = std::make_unique<ScriptedLevelMeter>("interfaceMeter", log);
        interfaceMeter = meter.get();
        Controller::Components components{
            .demoEngine = std::make_unique<ScriptedAlignmentEngine>("demo", log),
            .sweepEngine = std::make_unique<ScriptedAlignmentEngine>("sweep", log),
            .interfaceEngine = std::move(engine),
            .levelSetupEngine = std::make_unique<ScriptedLevelMeter>("sweepMeter", log),
            .interfaceLevelMeter = std::move(meter),
            .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); },
        };
        controller = std::make_unique<Controller>(
            std::move(components), Controller::Services{.scheduler = scheduler,
                                                        .preferences = store,
                                                        .defaultBaseUrl = "https://alignment.test",
                                                        .loadContext = [] { return contextForTests(); }});
        // One entry per notification, so a step can appear several times in a row.
        controller->addListener([this] { steps.push_back(controller->state().step); });
    }

    static QCoro::Task<SessionContext> contextForTests() {
        SessionContext context;
        context.appVersion = "1.4.0";
        co_return context;
    }

    // Runs the task to its end, pumping the local server.
    template <typename Task>
    void complete(Task task) {
        // An error inside the task is held in the running record and not thrown here, so it is
        // checked separately from the task reaching its end.
        auto running = run(std::move(task));
        ASSERT_TRUE(finish(running));
        ASSERT_FALSE(running->error) << errorOf(*running);
    }

    // A new settings service reads the store directly, so this shows what was saved and not what
    // the controller remembers.
    std::optional<QString> storedId() const { return AiBackendSettingsService(*store, {}).loadActiveSessionId(); }
    std::optional<nlohmann::json> storedConfig() const {
        return AiBackendSettingsService(*store, {}).loadActiveSessionConfig();
    }

    // The ids "grave" and "agudo" are the ones that scripted gain proposals and inversion reports
    // refer to.
    static QList<AiViaConfig> twoWays() {
        return {{"grave", "grave", ViaTransducer{"woofer_12", 1}, {0}}, {"agudo", "driver", ViaTransducer{"driver_1", 1}, {1}}};
    }

    Script script{server};
    // All engines and meters write to this one list, which keeps the order of calls across them.
    ComponentLog log = std::make_shared<QStringList>();
    std::shared_ptr<PreferenceStore> store;
    ScriptedAlignmentEngine* interfaceEngine = nullptr;
    ScriptedLevelMeter* interfaceMeter = nullptr;
    std::unique_ptr<Controller> controller;
    // build() does not clear this, so in a test that builds several controllers the steps run on.
    std::vector<AiAlignmentStep> steps;
};

}  // namespace quorvalen::testing
