#pragma once

#include <QObject>
#include <memory>

#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_host_part.h"
#include "screens/kivo_dj/voice/record_live_mic_capture.h"

namespace quorvalen {

// The host part of the live voice: a microphone over a new recorder, the record session of the
// desk's audio session, and a release whenever the application leaves the foreground.
class KivoLiveVoicePart final : public QObject, public KivoAsyncHostPart {
    Q_OBJECT
public:
    static const char* partName() { return "KivoLiveVoicePart"; }

    KivoLiveVoicePart(KivoEngine& engine, KivoAudioSession& session, platform::AudioRecorderFactory& recorders,
                      platform::Permissions* permissions, const Scheduler& clock);
    ~KivoLiveVoicePart() override;

    // The factory among the application's extra parts: the audio session of the outputs part built
    // before. The recorder factory must outlive the parts it builds.
    static KivoPartFactory factory(std::shared_ptr<platform::AudioRecorderFactory> recorders,
                                   std::shared_ptr<platform::Permissions> permissions, const Scheduler& clock);

    QFuture<void> ready() override { return ready_.future(); }
    LiveVoice& liveVoice() const { return *voice_; }
    // A lifecycle change; every state but the foreground releases the voice.
    void handle(Qt::ApplicationState state);
    void dispose() override;

protected:
    QCoro::Task<void> closeOnce() override;

private:
    void stopObserving();

    KivoLiveMicSession session_;
    std::unique_ptr<RecordLiveMicCapture> capture_;
    std::shared_ptr<LiveVoice> voice_;
    QMetaObject::Connection lifecycle_;
    SharedCompletion<void> ready_;
};

}  // namespace quorvalen
