#include <gtest/gtest.h>

#include <vector>

#include "playing_drops.h"

using quorvalen::plugins::PlayingDrops;

// The media player's stream stays open and silent between plays: its drops count only while an item plays. Each
// look is what the player sees on its own thread: at a play (not yet playing), at each poll and at a stop.
TEST(PlayingDrops, OnlyTheDropsWhileAnItemPlaysCount) {
    struct Look {
        std::int64_t stream;
        bool playing;
        std::int64_t counted;
    };
    const std::vector<Look> looks{
        {0, false, 0},  // the stream opened for the first play
        {0, false, 0},  // the play
        {2, true, 2},   // a poll while playing
        {2, true, 2},
        {3, true, 3},   // the stop
        {7, false, 3},  // polls of the silence before the next play
        {9, false, 3},  // the next play
        {10, true, 4},  // its first poll
        {10, true, 4},  // a stream closed (its device went away) and opened again keeps its count
        {12, true, 6},
    };
    PlayingDrops drops;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        drops.look(looks[i].stream, looks[i].playing);
        EXPECT_EQ(drops.count(), looks[i].counted) << "look " << i;
    }
}
