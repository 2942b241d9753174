#pragma once

// The audio recorder plug-in: microphone permission, input devices, a PCM16 capture stream and a
// take into a WAV file with its level.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen::platform {

struct RecorderInputDevice {
    QString id;
    QString label;
};

// What a PCM16 stream is started with. An empty deviceId means the system default input.
struct RecordConfig {
    int sampleRate = 48000;
    int numChannels = 2;
    int bitRate = 128000;
    QString deviceId;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    // Samples per delivered chunk the recorder aims at; 0 leaves it to the recorder.
    int streamBufferSize = 0;
};

// Receivers of one stream. Chunks are little-endian interleaved signed 16-bit frames.
// Called on the thread that started the stream.
struct Pcm16StreamHandlers {
    std::function<void(const QByteArray&)> onData;
    std::function<void(const QString&)> onError;
    std::function<void()> onDone;
};

struct RecorderStartResult {
    bool started = false;
    QString error;  // why the start failed
};

// One recorder instance; at most one stream runs at a time.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    virtual bool hasPermission() = 0;
    virtual QList<RecorderInputDevice> listInputDevices() = 0;
    // Starts capturing with exactly this format; a running stream is stopped first.
    virtual RecorderStartResult startPcm16Stream(const RecordConfig& config, Pcm16StreamHandlers handlers) = 0;
    // Ends the stream; onDone is called once when one ran.
    virtual void stop() = 0;
    // Stops and releases the devices; the instance is not used afterwards.
    virtual void dispose() = 0;

    // A take into a mono PCM16 WAV file at the config's rate (its channel count is not used); a
    // running stream or take is stopped first. Recorders without file takes refuse it.
    virtual RecorderStartResult startWavTake(const RecordConfig& config, const QString& path) {
        (void)config;
        (void)path;
        return {false, QStringLiteral("This recorder cannot record to a file")};
    }
    // Ends the take and completes its file; its path, none when no take ran.
    virtual std::optional<QString> stopWavTake() { return std::nullopt; }
    // The running take's latest input level in dBFS; none without a take.
    virtual std::optional<double> levelDbfs() { return std::nullopt; }
};

class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;
    virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
};

}  // namespace quorvalen::platform
