/*
 * Pins down how coherence values are sorted into bands, first from single values with fixed
 * boundaries and then from sequences in which a band is held near its boundary. The tracker
 * remembers the bands of its last classify() call, so the order of the steps matters and each
 * sequence starts with a tracker of its own. That history counts only while the number of values
 * stays the same.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screens/landing/coherence_band_tracker.h"

using namespace quorvalen;

TEST(CoherenceBands, FixedBoundariesClassifySingleValues) {
    const CoherenceBandTracker tracker;
    // Each lower boundary belongs to the band above it: 0.5 is already full, 0.3 medium and 0.2
    // low, while 0.1999 falls out. A value that is not a number is blanked and does not pass for
    // good data.
    EXPECT_EQ(tracker.classifyValue(0.5), CoherenceBand::full);
    EXPECT_EQ(tracker.classifyValue(0.3), CoherenceBand::medium);
    EXPECT_EQ(tracker.classifyValue(0.2), CoherenceBand::low);
    EXPECT_EQ(tracker.classifyValue(0.1999), CoherenceBand::blanked);
    EXPECT_EQ(tracker.classifyValue(std::nan("")), CoherenceBand::blanked);
    // A move that skips a band has no single boundary to hold on to and gives none, but a move
    // into blanked answers with the blanking limit the tracker was built with.
    EXPECT_EQ(tracker.transitionThreshold(CoherenceBand::full, CoherenceBand::low), std::nullopt);
    EXPECT_EQ(CoherenceBandTracker(0.4).transitionThreshold(CoherenceBand::full, CoherenceBand::blanked), 0.4);
}

// Each step feeds one value to a one-band tracker and names the class it must return.
struct HysteresisStep {
    double value;
    CoherenceBand expected;
};

// The tracker comes in by reference so that its history carries over from step to step. The ASSERT
// leaves only this helper, not the calling test.
void runSteps(CoherenceBandTracker& tracker, const std::vector<HysteresisStep>& steps) {
    for (const HysteresisStep& step : steps) {
        const auto result = tracker.classify({step.value});
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], step.expected) << "at " << step.value;
    }
}

TEST(CoherenceBands, HysteresisHoldsBandsNearTheirBoundary) {
    // The limit of 0.2 has a margin of 0.05 on both sides: 0.17 keeps the band, 0.14 lies under
    // 0.15 and loses it, 0.24 is not enough to return and 0.25 is.
    CoherenceBandTracker overlay;
    runSteps(overlay, {{0.22, CoherenceBand::low},
                       {0.17, CoherenceBand::low},
                       {0.14, CoherenceBand::blanked},
                       {0.24, CoherenceBand::blanked},
                       {0.25, CoherenceBand::low}});

    // Dropping from full past medium is not held back: 0.25 is classified afresh and is low at
    // once.
    CoherenceBandTracker jump;
    runSteps(jump, {{0.6, CoherenceBand::full}, {0.25, CoherenceBand::low}});

    // With a limit of 0.4 the same margin gives 0.35 and 0.45, and both ends are inclusive: 0.35
    // still holds and 0.45 already returns.
    CoherenceBandTracker user(0.4);
    runSteps(user, {{0.45, CoherenceBand::medium},
                    {0.38, CoherenceBand::medium},
                    {0.35, CoherenceBand::medium},
                    {0.34, CoherenceBand::blanked},
                    {0.44, CoherenceBand::blanked},
                    {0.45, CoherenceBand::medium}});
}

TEST(CoherenceBands, ANewLengthIsClassifiedWithoutHistory) {
    CoherenceBandTracker tracker;
    tracker.classify({0.22, 0.6});
    // 0.17 stays low only because the call before left this band at low.
    EXPECT_EQ(tracker.classify({0.17, 0.6}), (std::vector{CoherenceBand::low, CoherenceBand::full}));
    // With three values the old history no longer lines up, so the same 0.17 is judged by the
    // fixed limit of 0.2 and blanked, and 0.47 is plain medium.
    EXPECT_EQ(tracker.classify({0.17, 0.6, 0.47}),
              (std::vector{CoherenceBand::blanked, CoherenceBand::full, CoherenceBand::medium}));
    EXPECT_EQ(tracker.previous().size(), 3u);
}
