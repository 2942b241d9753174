#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/shared_audio_session_port.h"

namespace quorvalen {

using KivoEngineCreator = std::function<std::shared_ptr<KivoEngine>()>;

// Prepares the playback session, then creates the engine. A refused session fails before create runs.
QCoro::Task<std::shared_ptr<KivoEngine>> openKivoNativeEngine(KivoEngineCreator create,
                                                              SharedAudioSessionPort port = SharedAudioSessionPort());

// The host's engine factory: the session, then the folder supportDirectory + "/kivo-dj/logs" (made
// with its parents when missing), then a NativeKivoEngine.
QCoro::Task<std::shared_ptr<KivoEngine>> createNativeKivoEngine(QString supportDirectory,
                                                                SharedAudioSessionPort port = SharedAudioSessionPort());

}  // namespace quorvalen
