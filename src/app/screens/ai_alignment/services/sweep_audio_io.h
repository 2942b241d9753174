#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/async/held_capture_signal.h"
#include "screens/ai_alignment/models/mic_option.h"
#include "screens/ai_alignment/services/measurement_mic_service.h"
#include "screens/ai_alignment/services/mic_choice.h"
#include "screens/ai_alignment/services/sweep_signal.h"
#include "services/byte_chunk_stream.h"

namespace quorvalen {

class AudioDeviceProvider;
class AudioSession;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
class AudioRecorder;
class AudioRecorderFactory;
}  // namespace platform

// A failure of a step that found the audio in a state it cannot work in; shown after "Bad state: ".
class SweepStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One running recording: PCM16 little-endian mono chunks, and the rate the recorder accepted.
struct SweepRecordingSession {
    std::shared_ptr<ByteChunkStream> chunks;
    int sampleRate = 0;
};

// The audio input and output of a sweep measurement.
class SweepAudioIo {
public:
    virtual ~SweepAudioIo() = default;
    virtual QCoro::Task<void> configureSession() = 0;
    virtual QCoro::Task<SweepRecordingSession> startRecording(int sampleRate, HeldCaptureSignal signal) = 0;
    // Returns once playback has started. A playback that fails later is told as an error on the running
    // recording's stream: the sweep it plays cannot be measured.
    virtual QCoro::Task<void> play(QString path, HeldCaptureSignal signal, double volume) = 0;
    virtual QCoro::Task<QString> prepareSweepFile(SweepSignal sweep) = 0;
    virtual QCoro::Task<void> stopPlayback() = 0;
    virtual QCoro::Task<void> stopRecording() = 0;
    virtual QCoro::Task<void> dispose() = 0;
    virtual MicSelection micSelection() const = 0;
    // The app-wide catalogue whose selected input the recordings use.
    virtual void setDeviceProvider(AudioDeviceProvider* provider) = 0;
};

// Over the recorder and player plug-ins, the platform's audio session and the microphone channel.
class RealSweepAudioIo : public SweepAudioIo {
public:
    static constexpr const char* kSweepFileName = "alignment_sweep.wav";

    struct Dependencies {
        std::shared_ptr<platform::AudioPlayerFactory> players;
        std::shared_ptr<platform::AudioRecorderFactory> recorders;
        std::shared_ptr<platform::MethodChannels> channels;
        PreferenceStore* preferences = nullptr;
        QString temporaryDir;
        // The desktop session when none is given.
        std::shared_ptr<AudioSession> audioSession;
    };

    explicit RealSweepAudioIo(Dependencies dependencies);
    ~RealSweepAudioIo() override;

    // Recordings use the provider's selected input, else the default input.
    void setDeviceProvider(AudioDeviceProvider* provider) override { provider_ = provider; }

    QCoro::Task<void> configureSession() override;
    QCoro::Task<SweepRecordingSession> startRecording(int sampleRate, HeldCaptureSignal signal) override;
    QCoro::Task<void> play(QString path, HeldCaptureSignal signal, double volume) override;
    QCoro::Task<QString> prepareSweepFile(SweepSignal sweep) override;
    QCoro::Task<void> stopPlayback() override;
    QCoro::Task<void> stopRecording() override;
    QCoro::Task<void> dispose() override;
    MicSelection micSelection() const override { return micSelection_; }

    const std::optional<QString>& sweepFilePath() const { return sweepFilePath_; }
    // The rates tried for a request, in order.
    static std::vector<int> candidateRates(int requested);

private:
    Dependencies deps_;
    std::unique_ptr<platform::AudioPlayer> player_;
    std::unique_ptr<platform::AudioRecorder> recorder_;
    MeasurementMicService mics_;
    MicChoiceStore choices_;
    std::optional<QString> sweepFilePath_;
    std::weak_ptr<ByteChunkStream> recording_;
    AudioDeviceProvider* provider_ = nullptr;
    MicSelection micSelection_;
    std::shared_ptr<AudioSession> session_;
    bool disposed_ = false;
};

// Signed 16-bit little-endian samples / 32768; an odd last byte is ignored.
std::vector<double> pcm16ToDoubles(const QByteArray& bytes);

}  // namespace quorvalen
