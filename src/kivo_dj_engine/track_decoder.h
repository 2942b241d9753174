#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>

#include "audio_buffer.h"

namespace kivo_engine {

enum class DecodeStatus { loaded, unreadable, unsupported, tooLong, noMemory, cancelled };

// The highest sample rate of a file that decodes; a higher one is unsupported.
constexpr int kMaxSourceRate = 768000;

struct DecodeResult {
    DecodeStatus status = DecodeStatus::unreadable;
    std::unique_ptr<AudioBuffer> audio;
};

// What a block sink answers: nothing to go on, or the status the stream ends with.
using BlockSink = std::function<std::optional<DecodeStatus>(const float* interleaved, int frames)>;

// Decodes a file with FFmpeg to float stereo at rate and passes it on block by block, as it decodes,
// so nothing holds the whole file. expectedSeconds (may be null) gets the container's duration (0 when
// unknown) before the first block. Answers loaded when every block went through, the sink's status when
// it stopped the stream, unsupported or unreadable as decodeAudioFile does.
DecodeStatus streamAudioFile(const char* path, int rate, const BlockSink& sink, double* expectedSeconds = nullptr);

// Decodes a whole file with FFmpeg to 48 kHz float stereo. A file longer than maxFrames is tooLong; a
// file that opens but has no decodable audio is unsupported; one that cannot be opened or read is
// unreadable. cancel (may be null) is checked between packets.
DecodeResult decodeAudioFile(const char* path, std::int64_t maxFrames, const std::atomic<bool>* cancel = nullptr);

}  // namespace kivo_engine
