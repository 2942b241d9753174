#pragma once

#include <memory>

#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// The measurement objects a test hands the controller.
struct AlignmentEngines {
    std::unique_ptr<AlignmentAudioEngine> demo;
    std::unique_ptr<AlignmentAudioEngine> sweep;
    std::unique_ptr<AlignmentAudioEngine> interface;
    std::unique_ptr<AlignmentLevelMeter> sweepMeter;
    std::unique_ptr<AlignmentLevelMeter> interfaceMeter;
};

// The controller over the engines, talking to "https://alignment.test" (redirected to the local server by
// the tests) or the given service, with the fixed ID token "tok" and an empty session context.
inline std::unique_ptr<AiAlignmentController> testAlignmentController(AlignmentEngines engines, Scheduler& clock,
                                                                      std::shared_ptr<PreferenceStore> store,
                                                                      QString baseUrl = "https://alignment.test") {
    AiAlignmentController::Components components{
        .demoEngine = std::move(engines.demo),
        .sweepEngine = std::move(engines.sweep),
        .interfaceEngine = std::move(engines.interface),
        .levelSetupEngine = std::move(engines.sweepMeter),
        .interfaceLevelMeter = std::move(engines.interfaceMeter),
        .idTokenSource = [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); },
    };
    return std::make_unique<AiAlignmentController>(
        std::move(components),
        AiAlignmentController::Services{.scheduler = clock,
                                        .preferences = std::move(store),
                                        .defaultBaseUrl = std::move(baseUrl),
                                        .loadContext = []() -> QCoro::Task<SessionContext> { co_return {}; }});
}

// Drops the controller and lets the give-back its disposal starts finish before the processor goes.
inline void disposeAlignment(std::unique_ptr<AiAlignmentController>& alignment, VirtualScheduler& clock) {
    alignment.reset();
    clock.advance(Millis(120000));
}

}  // namespace quorvalen::testing
