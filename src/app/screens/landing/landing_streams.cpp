/*
 * Adapts byte streams and a Windows exclusive capture to the stream and capture interfaces the
 * analyser reads. The stream adapters hold no data: they pass signals straight on to signals. The
 * stream of an opened capture keeps its source alive through a shared pointer.
 */
#include "screens/landing/landing_streams.h"

#include "services/audio_reference_service.h"

namespace quorvalen {

namespace {

// One exclusive capture's byte chunks, errors and end as analyser chunks.
class ExclusiveChunkStream : public AnalysisChunkStream {
public:
    explicit ExclusiveChunkStream(std::shared_ptr<ByteChunkStream> source) : source_(std::move(source)) {
        connect(source_.get(), &ByteChunkStream::chunk, this, &AnalysisChunkStream::chunkArrived);
        connect(source_.get(), &ByteChunkStream::error, this, &AnalysisChunkStream::failed);
        connect(source_.get(), &ByteChunkStream::done, this, &AnalysisChunkStream::finished);
    }
    // Only cuts the connections: the source is not told, but its later chunks, errors and end no
    // longer reach the analyser. Ending the capture itself is left to stop().
    void cancel() override { disconnect(source_.get(), nullptr, this, nullptr); }

private:
    std::shared_ptr<ByteChunkStream> source_;
};

}  // namespace

ReferenceChunkStream::ReferenceChunkStream(AudioReferenceService& reference) {
    connect(&reference, &AudioReferenceService::dataBlock, this, &AnalysisChunkStream::chunkArrived);
}

GatewayExclusiveCapture::GatewayExclusiveCapture(std::unique_ptr<WindowsExclusiveCapture> capture)
    : capture_(std::move(capture)) {}

QCoro::Task<std::optional<AnalysisExclusiveCapture::Opened>> GatewayExclusiveCapture::start(
    std::optional<QString> deviceLabel, std::vector<int> rates) {
    std::optional<ExclusiveCaptureStart> started = capture_->start(deviceLabel, rates);
    // Nothing is awaited here, so the start runs to its end inside the call; a refused start
    // becomes an empty result.
    if (!started) co_return std::nullopt;
    co_return Opened{started->sampleRate, std::make_shared<ExclusiveChunkStream>(started->stream)};
}

void GatewayExclusiveCapture::stop() { capture_->stop(); }

std::optional<CaptureFormat> GatewayExclusiveCapture::sharedInputFormat() const {
    const std::optional<InputFormat> shared = capture_->sharedFormat();
    if (!shared) return std::nullopt;
    return CaptureFormat{shared->channels, false, shared->sampleRate};
}

}  // namespace quorvalen
