#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "core/async/capture_signal.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"

namespace quorvalen {

using DelayReading = std::optional<double>;

struct DelayReadingLimits {
    static constexpr int readingsPerWay = 3;
    static constexpr int estimatesPerReading = 7;
    static constexpr Millis readingTimeout{15000};
};

// One agreed delay (seconds, reference hold-back included) from fresh estimates, or none when fewer
// than seven came within the time-out or they did not agree. Cancellation throws CaptureCancelled.
QCoro::Task<DelayReading> pressMeasureDelay(DelayReadingEngine& engine, Scheduler& scheduler,
                                            const CaptureSignal& signal);

// Three readings in the order taken; the progress callback gets the readings so far after each one.
// The engine's delay-estimation switch is put back as it was, also on failure.
QCoro::Task<QList<DelayReading>> readDelayOfVia(DelayReadingEngine& engine, Scheduler& scheduler,
                                                std::function<void(const QList<DelayReading>&)> onProgress,
                                                const CaptureSignal& signal);

}  // namespace quorvalen
