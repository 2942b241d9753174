#pragma once

#include <QCoro/QCoroTask>

#include "core/time/scheduler.h"

namespace quorvalen {

class LandingScreenState;

// The delay between reference and measurement: measured from the analyser's streaming
// estimates, applied from the measurement or typed, and reset.
struct DelayActions {
    static constexpr int kTargetEstimates = 7;
    static constexpr Millis kCollectionLimit{15000};
    static constexpr double kMaxManualMs = 1500.0;

    // The measure button and F; refusals are toasts and change nothing.
    static QCoro::Task<void> measureDelayFromStreaming(LandingScreenState& state);
    static void insertMeasuredDelay(LandingScreenState& state);
    static void applyManualDelayMs(LandingScreenState& state, double milliseconds);
    static void resetAppliedDelay(LandingScreenState& state);
};

}  // namespace quorvalen
