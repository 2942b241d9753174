#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_buffer.h"

namespace kivo_engine {

enum class DecodeStatus { loaded, unreadable, unsupported, tooLong, noMemory, cancelled };

struct DecodeResult {
    DecodeStatus status = DecodeStatus::unreadable;
    std::unique_ptr<AudioBuffer> audio;
};

// Decodes a whole file with FFmpeg to 48 kHz float stereo. A file longer than maxFrames is tooLong; a
// file that opens but has no decodable audio is unsupported; one that cannot be opened or read is
// unreadable. cancel (may be null) is checked between packets.
DecodeResult decodeAudioFile(const char* path, std::int64_t maxFrames, const std::atomic<bool>* cancel = nullptr);

}  // namespace kivo_engine
