#pragma once

#include <stdexcept>
#include <string>

namespace quorvalen {

// The format the last capture was opened in.
struct CaptureFormat {
    int channels = 2;
    bool exclusive = false;
    int sampleRate = 48000;
    bool operator==(const CaptureFormat&) const = default;
};

// Why a start failed (besides the stereo and mono-interface errors of the exclusive capture);
// the message is the text passed on to the caller.
class AnalysisStartError : public std::runtime_error {
public:
    enum class Kind { permissionDenied, captureUnavailable, alreadyStarting };
    AnalysisStartError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace quorvalen
