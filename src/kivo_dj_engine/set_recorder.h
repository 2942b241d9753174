#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "sample_fifo.h"

namespace kivo_engine {

// The set recorder: the mixer puts master frames into its FIFO, and a writer thread puts them into
// float32 stereo WAV parts ("<base>.wav", then "<base> parte 2.wav", ... before the RIFF size limit),
// keeping the header current about once a second. A full disk or another write error stops it.
class SetRecorder {
public:
    enum class Start { started, alreadyRecording, nameTaken };
    enum class State { idle, recording, stopping };
    enum class StopReason { none, diskFull, writeFailed };

    SetRecorder();
    ~SetRecorder();

    SampleFifo& fifo() { return fifo_; }

    Start start(const std::string& folder, const std::string& baseName);
    void stop();

    State state() const { return State(state_.load()); }
    StopReason stopReason() const { return StopReason(stopReason_.load()); }
    std::int64_t recordedFrames() const { return recordedFrames_.load(); }
    std::int64_t roomLeftFrames() const { return roomLeft_.load(); }
    // The part being written (UI thread only).
    const std::string& path() const { return path_; }

    // The largest data size of one part.
    static constexpr std::int64_t kPartBytes = 4'000'000'000;

private:
    void run();
    bool openPart(const std::string& path);
    bool writeAll(const void* data, std::size_t bytes);
    void fail(int error);
    void patchHeader();
    void closePart();

    SampleFifo fifo_;
    std::string folder_;
    std::string baseName_;
    std::string path_;
    int part_ = 1;
    int fd_ = -1;
    std::int64_t partBytes_ = 0;
    std::int64_t totalBytes_ = 0;
    bool counting_ = false;  // whether writeAll is writing sound (not a header)
    std::atomic<int> state_{0};
    std::atomic<int> stopReason_{0};
    std::atomic<bool> stopAsked_{false};
    std::atomic<std::int64_t> recordedFrames_{0};
    std::atomic<std::int64_t> roomLeft_{0};
    std::thread writer_;
};

}  // namespace kivo_engine
