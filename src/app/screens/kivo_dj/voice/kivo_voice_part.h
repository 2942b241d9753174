#pragma once

#include <QFuture>
#include <memory>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_host_part.h"
#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "screens/kivo_dj/voice/voice_composer.h"

namespace quorvalen {

class JingleLibrary;
class PreferenceStore;

// The host part of the typed-phrase voice: one channel on "kivo_dj/voice" with a 10 s call time-out
// and, once the jingle library is ready, the composer over it. A failed library leaves the part
// without a composer; that failure is reported nowhere.
class KivoVoicePart final : public KivoAsyncHostPart {
public:
    static const char* partName() { return "KivoVoicePart"; }

    struct Platform {
        std::shared_ptr<platform::MethodChannels> channels;
        Scheduler* scheduler = nullptr;
        QString temporaryFolder;
        std::shared_ptr<PreferenceStore> preferences;
    };

    KivoVoicePart(KivoEngine& engine, QFuture<std::shared_ptr<JingleLibrary>> library, Platform platform);
    ~KivoVoicePart() override;

    // The factory among the application's extra parts: the library of the jingles part built before.
    static KivoPartFactory factory(Platform platform);

    QFuture<void> ready() override { return ready_.future(); }
    // Fails when the jingle library failed.
    QFuture<std::shared_ptr<VoiceComposer>> composer() const { return composer_.future(); }
    const DeviceVoiceChannel& channel() const { return *channel_; }

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> build(KivoEngine& engine, QFuture<std::shared_ptr<JingleLibrary>> library, Platform platform);

    std::unique_ptr<DeviceVoiceChannel> channel_;
    SharedCompletion<std::shared_ptr<VoiceComposer>> composer_;
    SharedCompletion<void> ready_;
};

}  // namespace quorvalen
