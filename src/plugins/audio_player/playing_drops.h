#pragma once

#include <cstdint>

namespace quorvalen::plugins {

// The drops of an output stream that stays open, silent, between plays, counted only while something plays. It is
// told the stream's running count at each look, on the thread that plays and stops (the device thread only adds
// to the stream's count).
class PlayingDrops {
public:
    // The stream's count now, and whether the player played since the last look.
    void look(std::int64_t streamDrops, bool playing) {
        if (playing && streamDrops > seen_) count_ += streamDrops - seen_;
        seen_ = streamDrops;
    }
    std::int64_t count() const { return count_; }

private:
    std::int64_t count_ = 0;
    std::int64_t seen_ = 0;
};

}  // namespace quorvalen::plugins
