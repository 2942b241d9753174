#pragma once

#include <cstddef>
#include <vector>

namespace quorvalen {

// One block of microphone samples: mean square and absolute peak.
struct PcmBlock {
    double energy = 0.0;
    double peak = 0.0;
};

// Cuts a sample stream into blocks of exactly `blockSize` samples; the rest waits for the next chunk.
class PcmBlocks {
public:
    explicit PcmBlocks(std::size_t blockSize) : blockSize_(blockSize) {}

    // The blocks this chunk completes, in order.
    std::vector<PcmBlock> add(const std::vector<double>& samples);
    std::size_t blockSize() const { return blockSize_; }
    // Samples of the block under way.
    std::size_t waiting() const { return count_; }

private:
    std::size_t blockSize_;
    std::size_t count_ = 0;
    double squares_ = 0.0;
    double peak_ = 0.0;
};

}  // namespace quorvalen
