/*
 * Checks two helpers of the capture store: the one that records how the level was set up for a
 * capture, and the one that picks the next way to measure.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/capture_store.h"

namespace quorvalen {
namespace {

TEST(CaptureStore, LevelFactsOfACapture) {
    // The raise is the new master level less the one found: -28 - (-30) = 2 dB. With either level
    // missing there is no raise.
    const LevelSetupRecord found = levelSetupRecordOf(-30.0, -28.0, false);
    EXPECT_EQ(found.raiseDb, 2.0);
    EXPECT_EQ(found.masterFoundDb, -30.0);
    EXPECT_EQ(found.alignmentMasterDb, -28.0);
    EXPECT_FALSE(found.playbackVolume);

    const LevelSetupRecord none = levelSetupRecordOf(std::nullopt, std::nullopt, false);
    EXPECT_FALSE(none.masterFoundDb || none.raiseDb || none.alignmentMasterDb || none.playbackVolume)
        << "without a level setup";
    EXPECT_FALSE(levelSetupRecordOf(-30.0, std::nullopt, false).raiseDb);
    EXPECT_EQ(levelSetupRecordOf(std::nullopt, std::nullopt, true).playbackVolume, 0.5);
}

TEST(CaptureStore, TheNextItemIsTheFirstWayStillWithoutACapture) {
    const QList<AiViaConfig> vias{{"sub", "", {}, {}}, {"mid", "", {}, {}}, {"hf", "", {}, {}}};
    const QMap<QString, ViaCapture> secondStored{{"mid", ViaCapture{}}};
    EXPECT_EQ(nextUncapturedIndex(vias, secondStored, 1), 2) << "a way stored after a retry is skipped";
    EXPECT_EQ(nextUncapturedIndex(vias, secondStored, 0), 0);
    // The number of ways, here 3, stands for none left. A start past the end, such as 5, gives 3
    // as well.
    EXPECT_EQ(nextUncapturedIndex(vias, {{"mid", {}}, {"hf", {}}}, 1), 3) << "none left";
    EXPECT_EQ(nextUncapturedIndex(vias, {}, 5), 3);
}

}  // namespace
}  // namespace quorvalen
