/*
 * Ties one LiveVoice to the life of the engine host and to the state of the application. The
 * constructor builds the microphone capture and the voice, watches for state changes and starts
 * preparing in the background. dispose and closeOnce both stop the watching before they end the
 * voice.
 */
#include "screens/kivo_dj/voice/kivo_live_voice_part.h"

#include <QGuiApplication>

#include "core/async/detach.h"
#include "screens/kivo_dj/state/kivo_outputs.h"

namespace quorvalen {

KivoLiveVoicePart::KivoLiveVoicePart(KivoEngine& engine, KivoAudioSession& session,
                                     platform::AudioRecorderFactory& recorders, platform::Permissions* permissions,
                                     const Scheduler& clock)
    : session_(session), capture_(std::make_unique<RecordLiveMicCapture>(recorders.createRecorder(), permissions)) {
    voice_ = LiveVoice::create(*capture_, engine, session_, clock);
    // With a plain QCoreApplication the cast gives null and no state changes are watched.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) { handle(state); });
    // Completed before prepare, so the host does not wait for the microphone permission or the
    // session.
    ready_.complete();
    detach(voice_->prepare(), "live_voice");
}

KivoLiveVoicePart::~KivoLiveVoicePart() { stopObserving(); }

KivoPartFactory KivoLiveVoicePart::factory(std::shared_ptr<platform::AudioRecorderFactory> recorders,
                                           std::shared_ptr<platform::Permissions> permissions, const Scheduler& clock) {
    // Kept as a pointer because the returned function outlives this call; the clock itself must
    // outlive the parts built with it.
    const Scheduler* time = &clock;
    return [recorders, permissions, time](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream>,
                                          KivoEngineHost& host) -> std::shared_ptr<KivoHostPart> {
        return std::make_shared<KivoLiveVoicePart>(engine, host.part<KivoOutputs>().audioSession(), *recorders,
                                                   permissions.get(), *time);
    };
}

void KivoLiveVoicePart::stopObserving() { disconnect(lifecycle_); }

void KivoLiveVoicePart::handle(Qt::ApplicationState state) {
    // Does nothing when no press is held, as release then returns at once.
    if (state != Qt::ApplicationActive) detach(voice_->release(), "live_voice");
}

void KivoLiveVoicePart::dispose() {
    stopObserving();
    voice_->dispose();
}

QCoro::Task<void> KivoLiveVoicePart::closeOnce() {
    stopObserving();
    QFuture<void> closing = voice_->close();
    co_await closing;
}

}  // namespace quorvalen
