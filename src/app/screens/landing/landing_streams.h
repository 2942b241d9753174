#pragma once

#include <memory>

#include "services/analysis_capture.h"
#include "services/windows_exclusive_capture.h"

namespace quorvalen {

class AudioReferenceService;

// The internal reference stream's blocks as the analyser's reference chunks.
class ReferenceChunkStream : public AnalysisChunkStream {
public:
    explicit ReferenceChunkStream(AudioReferenceService& reference);
};

// The gateway's exclusive capture as the analyser's exclusive capture.
class GatewayExclusiveCapture : public AnalysisExclusiveCapture {
public:
    explicit GatewayExclusiveCapture(std::unique_ptr<WindowsExclusiveCapture> capture);
    QCoro::Task<std::optional<Opened>> start(std::optional<QString> deviceLabel, std::vector<int> rates) override;
    void stop() override;
    std::optional<CaptureFormat> sharedInputFormat() const override;

private:
    std::unique_ptr<WindowsExclusiveCapture> capture_;
};

}  // namespace quorvalen
