/*
 * Builds the audio chain of one engine and takes it down again. The service is made over the
 * session, the gate over the session and the service's state, and the gated engine over the gate,
 * so the order in create is fixed.
 */
#include "screens/kivo_dj/state/kivo_outputs.h"

namespace quorvalen {

namespace {

QCoro::Task<ActiveAudioOutput> firstActiveOutput(AudioRouteService* routes) {
    ActiveAudioOutput first;
    bool received = false;
    auto watch = routes->watchActiveOutput([&](const ActiveAudioOutput& output) {
        if (received) return;
        first = output;
        received = true;
    });
    co_return first;
}

}  // namespace

std::shared_ptr<KivoOutputs> KivoOutputs::create(KivoEngine& engine, ListenableValue<bool>& measurementLock,
                                                 EngineSoundGate::ReopenHook reopen,
                                                 std::shared_ptr<KivoSnapshotStream> snapshots,
                                                 AudioRouteService& routes, Scheduler& scheduler,
                                                 SharedAudioSessionPort port) {
    auto outputs = std::make_shared<KivoOutputs>(routes);
    // The first callback reads the lock at each call, so later changes count; it gives true while
    // the lock is false.
    outputs->session_ = std::make_unique<KivoAudioSession>(
        engine, [lock = &measurementLock] { return !lock->value(); },
        [routes = &routes] { return firstActiveOutput(routes); }, port);
    outputs->service_ = KivoOutputService::forEngine(engine, *outputs->session_, routes, std::move(snapshots), scheduler);
    outputs->service_->start();
    outputs->gate_ = std::make_unique<EngineSoundGate>(engine, *outputs->session_, routes, outputs->service_->state(),
                                                       measurementLock, std::move(reopen), scheduler);
    outputs->gated_ = std::make_unique<GatedKivoEngine>(engine, *outputs->gate_);
    return outputs;
}

// Also runs after closeOnce, so the gate and the service must accept a second dispose. The null
// checks cover a create that threw midway.
KivoOutputs::~KivoOutputs() {
    if (gate_) gate_->dispose();
    if (service_) service_->dispose();
}

QFuture<void> KivoOutputs::ready() {
    // Completed at once, because create has built the whole chain before it returns the part.
    SharedCompletion<void> done;
    done.complete();
    return done.future();
}

QCoro::Task<void> KivoOutputs::closeOnce() {
    // Started before the disposals and awaited after them, so the gate and the service stop
    // without waiting for the session.
    QFuture<void> sessionClosed = session_->close();
    gate_->dispose();
    service_->dispose();
    co_await sessionClosed;
}

}  // namespace quorvalen
