#pragma once

#include <cstdint>
#include <memory>

namespace kivo_engine {

inline constexpr int kSampleRate = 48000;

// Decoded audio: interleaved float stereo at 48 kHz. Made and freed off the audio thread.
struct AudioBuffer {
    std::unique_ptr<float[]> samples;
    std::int64_t frames = 0;

    float left(std::int64_t frame) const { return samples[2 * frame]; }
    float right(std::int64_t frame) const { return samples[2 * frame + 1]; }
};

}  // namespace kivo_engine
