// Pink noise from white noise through Paul Kellet's refined filter, in single precision. The white source
// is the classic C runtime linear congruential generator (15-bit results, seed 1): it keeps its state here
// rather than behind the C library's lock, so the device thread never waits for it.
#pragma once

#include <cstdint>

namespace quorvalen::gateway {

class PinkNoise {
public:
    // The next sample scaled by gain.
    float next(float gain)
    {
        const float w = static_cast<float>(nextRandom()) / 32767.0f * 2.0f - 1.0f;
        b0_ = 0.99886f * b0_ + 0.0555179f * w;
        b1_ = 0.99332f * b1_ + 0.0750759f * w;
        b2_ = 0.969f * b2_ + 0.153852f * w;
        b3_ = 0.8665f * b3_ + 0.3104856f * w;
        b4_ = 0.55f * b4_ + 0.5329522f * w;
        b5_ = -0.7616f * b5_ - 0.016898f * w;
        const float y = (b1_ + b0_ + b2_ + b3_ + b4_ + b5_ + b6_ + 0.5362f * w) * 0.11f * gain;
        b6_ = 0.115926f * w;
        return y;
    }

    // 0..32767.
    int nextRandom()
    {
        seed_ = seed_ * 214013u + 2531011u;
        return static_cast<int>((seed_ >> 16) & 0x7FFFu);
    }

private:
    float b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0, b4_ = 0, b5_ = 0, b6_ = 0;
    std::uint32_t seed_ = 1;
};

} // namespace quorvalen::gateway
