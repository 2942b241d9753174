#pragma once

#include <QThread>

#include "app/alignment_automation/automation_fixture.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "support/alignment_service_script.h"
#include "support/local_http_server.h"
#include "support/scripted_alignment_engine.h"

namespace quorvalen::testing {

// The controller with the automation of a processor connected to the simulated one attached.
class AlignmentOverProcessorFixture : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        server.redirectAllRequests();
        connectTo(playing(ProcessorProfile::lumetra()));
        makeAlignment();
    }
    void TearDown() override {
        alignment.reset();
        AutomationFixture::TearDown();
    }

    void makeAlignment() {
        AiAlignmentController::Components components{
            .demoEngine = std::make_unique<ScriptedAlignmentEngine>("demo", log),
            .sweepEngine = std::make_unique<ScriptedAlignmentEngine>("sweep", log),
            .interfaceEngine = std::make_unique<ScriptedAlignmentEngine>("interface", log),
            .levelSetupEngine = std::make_unique<ScriptedLevelMeter>("sweepMeter", log),
            .interfaceLevelMeter = std::make_unique<ScriptedLevelMeter>("interfaceMeter", log),
            .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); },
        };
        alignment = std::make_unique<AiAlignmentController>(
            std::move(components),
            AiAlignmentController::Services{.scheduler = clock,
                                            .preferences = store,
                                            .defaultBaseUrl = "https://alignment.test",
                                            .loadContext = []() -> QCoro::Task<SessionContext> { co_return {}; }});
        alignment->setAutomation(automation);
    }

    // Pumps the local server and moves the virtual clock on until the slot is filled.
    bool drive(const AsyncSlot<Nothing>& slot) {
        // Small virtual steps leave real time for the local server's answers on a loaded machine.
        for (int i = 0; i < 10000 && !slot.isDone(); ++i) step();
        return slot.isDone();
    }
    // One small virtual step, with a little real time for the local server's thread.
    void step() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (++steps % 4 == 0) QThread::msleep(1);
        clock.advance(Millis(10));
    }

    // Pumps the local server until the condition holds.
    static bool settles(const std::function<bool()>& condition) { return LocalHttpServer::waitFor(condition); }

    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(folder.filePath("alignment.json"));
    LocalHttpServer server{&clock};
    AlignmentServiceScript script{server};
    ComponentLog log = std::make_shared<QStringList>();
    std::unique_ptr<AiAlignmentController> alignment;
    int steps = 0;
};

}  // namespace quorvalen::testing
