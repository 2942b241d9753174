/*
 * Opens an engine in a fixed order: the audio session is prepared and awaited first, and only then
 * does the creator run, which makes the log folder before it constructs the engine.
 */
#include "screens/kivo_dj/services/native_kivo_engine_factory.h"

#include <QDir>
#include <stdexcept>

#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/native_kivo_engine.h"

namespace quorvalen {

QCoro::Task<std::shared_ptr<KivoEngine>> openKivoNativeEngine(KivoEngineCreator create, SharedAudioSessionPort port) {
    auto prepared = KivoAudioSession::prepareForEngine(port);
    co_await std::move(prepared);
    co_return create();
}

QCoro::Task<std::shared_ptr<KivoEngine>> createNativeKivoEngine(QString supportDirectory, SharedAudioSessionPort port) {
    auto opening = openKivoNativeEngine(
        [supportDirectory]() -> std::shared_ptr<KivoEngine> {
            const QString logs = supportDirectory + QStringLiteral("/kivo-dj/logs");
            // mkpath also succeeds when the folder already exists, so only a real failure throws.
            if (!QDir().mkpath(logs)) throw std::runtime_error("Could not create " + logs.toStdString());
            return std::make_shared<NativeKivoEngine>();
        },
        port);
    co_return co_await std::move(opening);
}

}  // namespace quorvalen
