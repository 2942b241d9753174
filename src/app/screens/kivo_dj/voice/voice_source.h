#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/kivo_dj/voice/voice_option.h"

namespace quorvalen {

// Where the voice composer gets its voices and speech.
class VoiceSource {
public:
    virtual ~VoiceSource() = default;
    virtual QCoro::Task<QList<VoiceOption>> voices() = 0;
    virtual QCoro::Task<VoiceAudio> synthesize(QString text, VoiceOption voice, QString path) = 0;
    // The most characters its voices accept, or none.
    virtual QCoro::Task<std::optional<int>> textLimit() = 0;
};

}  // namespace quorvalen
