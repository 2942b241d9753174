/*
 * Builds the typed-phrase composer in the background once the jingle library has loaded, and
 * closes it with the host. The constructor makes the channel and starts build, which settles
 * composer_ with either the composer or the library's error. closeOnce waits on that same
 * completion, so closing during the load first waits for its outcome.
 */
#include "screens/kivo_dj/voice/kivo_voice_part.h"

#include <QCoro/QCoroFuture>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/voice/device_voice_source.h"

namespace quorvalen {

KivoVoicePart::KivoVoicePart(KivoEngine& engine, QFuture<std::shared_ptr<JingleLibrary>> library, Platform platform)
    : channel_(std::make_unique<DeviceVoiceChannel>(platform.channels, *platform.scheduler, VoiceComposer::kCallTimeout)) {
    // Ready at once: the host does not wait for the library, and users of the voice wait on
    // composer() instead.
    ready_.complete();
    // platform is moved only here, after the channel has taken its share in the initializer list.
    detach(build(engine, std::move(library), std::move(platform)), "kivo_voice_part");
}

KivoVoicePart::~KivoVoicePart() = default;

KivoPartFactory KivoVoicePart::factory(Platform platform) {
    return [platform](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream>, KivoEngineHost& host) {
        return std::make_shared<KivoVoicePart>(engine, host.part<KivoJinglesPart>().library(), platform);
    };
}

QCoro::Task<void> KivoVoicePart::build(KivoEngine& engine, QFuture<std::shared_ptr<JingleLibrary>> library,
                                       Platform platform) {
    std::shared_ptr<JingleLibrary> ready;
    try {
        ready = co_await library;
    } catch (...) {
        composer_.fail(std::current_exception());
        co_return;
    }
    // The source and the cancel function both refer to the channel without owning it, so the part
    // must outlive their use.
    const DeviceVoiceChannel* channel = channel_.get();
    VoiceComposer::Inputs inputs;
    inputs.source = std::make_shared<DeviceVoiceSource>(*channel);
    inputs.jingles = std::make_shared<LibraryVoiceJingles>(ready, engine);
    inputs.panicTaps = &engine.panicTapCount();
    inputs.cancel = [channel]() { return channel->cancel(); };
    inputs.scheduler = platform.scheduler;
    inputs.temporaryFolder = platform.temporaryFolder;
    inputs.preferences = platform.preferences;
    composer_.complete(VoiceComposer::create(std::move(inputs)));
}

QCoro::Task<void> KivoVoicePart::closeOnce() {
    std::shared_ptr<VoiceComposer> composer;
    try {
        composer = co_await composer_.future();
    } catch (...) {
        // No composer was ever made, so there is nothing to close.
        co_return;
    }
    co_await composer->close();
}

}  // namespace quorvalen
