/*
 * Carries the running sum, peak and count over from call to call, so block borders do not depend
 * on chunk sizes: with blocks of 4, chunks of 3 and 6 samples complete none, then two, and leave
 * one waiting.
 */
#include "screens/ai_alignment/models/pcm_blocks.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

std::vector<PcmBlock> PcmBlocks::add(const std::vector<double>& samples) {
    std::vector<PcmBlock> blocks;
    if (blockSize_ == 0) return blocks;
    for (double s : samples) {
        squares_ += s * s;
        peak_ = std::max(peak_, std::abs(s));
        if (++count_ < blockSize_) continue;
        blocks.push_back({squares_ / double(blockSize_), peak_});
        count_ = 0;
        squares_ = 0.0;
        peak_ = 0.0;
    }
    return blocks;
}

}  // namespace quorvalen
