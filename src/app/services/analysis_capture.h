#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvalen {

// A stream of PCM16 little-endian byte chunks (a capture, or the internal reference stream).
class AnalysisChunkStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops delivering; called once when the analyser lets go of the stream.
    virtual void cancel() {}

signals:
    void chunkArrived(const QByteArray& pcm16);
    // The stream broke off (for the exclusive capture: a gap in the audio or 2 s of silence).
    void failed(const QString& error);
    void finished();
};

// Recorder PCM stream settings: 16-bit PCM, no automatic processing.
struct RecorderStreamConfig {
    int sampleRate = 48000;
    int channelCount = 2;
    int bitRate = 128000;
    std::optional<QString> deviceId;  // none = system default
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    int bufferSize = 8192;
};

// The audio recorder as the analyser uses it; failures of startStream are thrown with the
// recorder's error text.
class AnalysisRecorder {
public:
    virtual ~AnalysisRecorder() = default;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<std::shared_ptr<AnalysisChunkStream>> startStream(RecorderStreamConfig config) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual void dispose() = 0;
};
using AnalysisRecorderFactory = std::function<std::unique_ptr<AnalysisRecorder>()>;

struct CaptureFormat {
    int channels = 2;
    bool exclusive = false;
    int sampleRate = 48000;
    bool operator==(const CaptureFormat&) const = default;
};

// The gateway's exclusive capture as the analyser uses it.
class AnalysisExclusiveCapture {
public:
    struct Opened {
        int sampleRate = 48000;
        std::shared_ptr<AnalysisChunkStream> stream;
    };
    virtual ~AnalysisExclusiveCapture() = default;
    // Tries the rates in order on the device (none = default); none when no rate opened.
    virtual QCoro::Task<std::optional<Opened>> start(std::optional<QString> deviceLabel, std::vector<int> rates) = 0;
    virtual void stop() = 0;
    // The input's shared-mode format, when known.
    virtual std::optional<CaptureFormat> sharedInputFormat() const = 0;
};

// Why a start failed; the message is the text passed on to the caller.
class AnalysisStartError : public std::runtime_error {
public:
    enum class Kind { permissionDenied, stereoInputUnavailable, captureUnavailable, alreadyStarting };
    AnalysisStartError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace quorvalen
