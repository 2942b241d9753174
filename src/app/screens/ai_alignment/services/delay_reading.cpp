/*
 * Turns an engine's stream of delay estimates into agreed readings. pressMeasureDelay() restarts
 * the estimation and collects samples until the target count, the time-out or a cancellation
 * completes one shared completion, then looks for agreement among them. readDelayOfVia() runs this
 * several times in sequence and puts back the engine's switch, which each press leaves on.
 */
#include "screens/ai_alignment/services/delay_reading.h"

#include <QPointer>
#include <memory>
#include <vector>

#include "core/async/held_capture_signal.h"
#include "core/async/shared_completion.h"
#include "utils/delay_estimate_collector.h"

namespace quorvalen {

QCoro::Task<DelayReading> pressMeasureDelay(DelayReadingEngine& engine, Scheduler& scheduler,
                                            const CaptureSignal& original) {
    // Holds the signal for the coroutine's own lifetime, as the caller's reference may not last
    // through the suspension.
    const HeldCaptureSignal signal(original);
    signal.throwIfCancelled();
    engine.setDelayEstimationEnabled(true);
    engine.restartDelayEstimation();

    // Built after the restart, so it takes the epoch in force from then on. An unknown reference
    // delay counts as 0 seconds.
    auto collector = std::make_shared<DelayEstimateCollector>(DelayReadingLimits::estimatesPerReading,
                                                              engine.referenceDelaySeconds().value_or(0.0),
                                                              engine.delayEstimateEpoch());
    SharedCompletion<void> ended;
    // Lives in the coroutine frame, so the connections bound to it end with the coroutine, also
    // when an exception leaves it.
    QObject context;
    QObject::connect(&engine, &DelayReadingEngine::delayEstimates, &context,
                     [collector, ended](const DelayEstimate& e) mutable {
                         if (collector->add(e.epoch, e.delaySeconds) &&
                             int(collector->samples().size()) >= collector->targetCount())
                             ended.complete();
                     });
    TimerHandle timeout = scheduler.singleShot(DelayReadingLimits::readingTimeout, [ended]() mutable { ended.complete(); });
    signal.cancelled().then(&context, [ended]() mutable { ended.complete(); });

    co_await ended.future();
    timeout.cancel();
    context.disconnect();

    // Cancellation completes the same future as the time-out, so it is told apart here before too
    // few samples are returned as no reading.
    signal.throwIfCancelled();
    if (int(collector->samples().size()) < collector->targetCount()) co_return std::nullopt;
    const auto samples = collector->samples();
    co_return findAgreedDelaySeconds(std::vector<double>(samples.begin(), samples.end()));
}

QCoro::Task<QList<DelayReading>> readDelayOfVia(DelayReadingEngine& engine, Scheduler& scheduler,
                                                std::function<void(const QList<DelayReading>&)> onProgress,
                                                const CaptureSignal& original) {
    const HeldCaptureSignal signal(original);
    const bool wasEnabled = engine.isDelayEstimationEnabled();
    // The engine may be destroyed during a wait; its switch is then left alone.
    QPointer<DelayReadingEngine> alive(&engine);
    QList<DelayReading> readings;
    try {
        for (int i = 0; i < DelayReadingLimits::readingsPerWay; ++i) {
            const DelayReading reading = co_await pressMeasureDelay(engine, scheduler, signal);
            signal.throwIfCancelled();
            readings.append(reading);
            // A round without agreement is appended too, so the list has one entry for each
            // finished round.
            if (onProgress) onProgress(QList<DelayReading>(readings));
        }
    } catch (...) {
        if (alive) alive->setDelayEstimationEnabled(wasEnabled);
        throw;
    }
    if (alive) alive->setDelayEstimationEnabled(wasEnabled);
    co_return readings;
}

}  // namespace quorvalen
