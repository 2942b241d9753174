#pragma once

#include <memory>

#include "screens/kivo_dj/services/engine_sound_gate.h"
#include "screens/kivo_dj/services/gated_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/kivo_output_service.h"
#include "screens/kivo_dj/state/kivo_host_part.h"

namespace quorvalen {

// For one engine: the audio session, the output service, the sound gate and the gated engine.
// Closing closes the session, disposes the gate and the service, and ends when the session's last
// switch has.
class KivoOutputs : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoOutputs"; }

    // The measurement lock must outlive the part.
    static std::shared_ptr<KivoOutputs> create(KivoEngine& engine, ListenableValue<bool>& measurementLock,
                                               EngineSoundGate::ReopenHook reopen,
                                               std::shared_ptr<KivoSnapshotStream> snapshots, AudioRouteService& routes,
                                               Scheduler& scheduler, SharedAudioSessionPort port = SharedAudioSessionPort());
    ~KivoOutputs() override;

    QFuture<void> ready() override;

    KivoAudioSession& audioSession() const { return *session_; }
    AudioRouteService& routes() const { return routes_; }
    KivoOutputService& outputService() const { return *service_; }
    EngineSoundGate& soundGate() const { return *gate_; }
    GatedKivoEngine& gatedEngine() const { return *gated_; }

    KivoOutputs(AudioRouteService& routes) : routes_(routes) {}

protected:
    QCoro::Task<void> closeOnce() override;

private:
    AudioRouteService& routes_;
    std::unique_ptr<KivoAudioSession> session_;
    std::unique_ptr<KivoOutputService> service_;
    std::unique_ptr<EngineSoundGate> gate_;
    std::unique_ptr<GatedKivoEngine> gated_;
};

}  // namespace quorvalen
