#pragma once

#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "screens/kivo_dj/voice/voice_source.h"

namespace quorvalen {

// The installed Brazilian Portuguese voices of the device that are not personal, best first,
// without aliases and network twins of local voices.
class DeviceVoiceSource final : public VoiceSource {
public:
    static constexpr int kMostVoices = 4;

    DeviceVoiceSource(const DeviceVoiceChannel& channel, int mostVoices = kMostVoices);

    QCoro::Task<QList<VoiceOption>> voices() override;
    QCoro::Task<VoiceAudio> synthesize(QString text, VoiceOption voice, QString path) override;
    QCoro::Task<std::optional<int>> textLimit() override;

    // The steps of the offered list, in the order voices applies them.
    static QList<RawVoice> usable(const QList<RawVoice>& voices);
    static QList<RawVoice> dropAlias(const QList<RawVoice>& voices);
    static QList<RawVoice> dropDuplicates(const QList<RawVoice>& voices);
    static QList<RawVoice> byQualityThenName(QList<RawVoice> voices);

private:
    const DeviceVoiceChannel& channel_;
    int mostVoices_;
};

}  // namespace quorvalen
