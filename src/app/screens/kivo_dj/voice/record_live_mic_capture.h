#pragma once

#include <QByteArray>
#include <QVector>
#include <memory>

#include "platform/audio_recorder.h"
#include "platform/permissions.h"
#include "screens/kivo_dj/voice/live_voice.h"

namespace quorvalen {

// The live voice's microphone over the recorder plug-in's PCM16 stream, always in the desk's
// recorder format (48000 Hz mono, no gain control or processing).
class RecordLiveMicCapture final : public LiveMicCapture {
    Q_OBJECT
public:
    RecordLiveMicCapture(std::unique_ptr<platform::AudioRecorder> recorder, platform::Permissions* permissions);
    ~RecordLiveMicCapture() override;

    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<bool> permissionGranted() override;
    // The desk's format whatever rate is asked; throws when the stream does not start.
    QCoro::Task<void> start(int sampleRate) override;
    QCoro::Task<void> stop() override;

    // Signed 16-bit little-endian samples over 32768; a last odd byte is dropped.
    static QVector<float> pcm16ToFloat(const QByteArray& bytes);

private:
    std::unique_ptr<platform::AudioRecorder> recorder_;
    platform::Permissions* permissions_;
};

// The record session of the desk's audio session.
class KivoLiveMicSession final : public LiveMicSession {
public:
    explicit KivoLiveMicSession(KivoAudioSession& session) : session_(session) {}
    QCoro::Task<RecordSessionOutcome> enter(std::function<bool()> wanted) override;
    QCoro::Task<void> leave() override;

private:
    KivoAudioSession& session_;
};

}  // namespace quorvalen
