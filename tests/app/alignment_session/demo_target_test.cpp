/*
 * Checks which snapshot of a demo payload becomes the curve shown for an item. One payload serves
 * both tests: demoTargetFor takes it with an item index and answers with a frame, or with nothing
 * when no snapshot object is there. Unreadable fields inside an existing snapshot leave that list
 * empty instead of losing the frame.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/demo_target.h"

namespace quorvalen {
namespace {

using Json = nlohmann::json;

// The entries differ in one point each: complete, no coherence, a string among the magnitudes, and
// not an object.
const Json kPayload = Json::parse(R"({"purpose": "set_a", "export": {"snapshots": [
    {"name": "a", "frequenciesHz": [100, 200], "magnitudeDb": [-1, -2], "phaseDeg": [10, 20], "coherence": [0.9, 0.8]},
    {"name": "b", "frequenciesHz": [100, 200], "magnitudeDb": [-3, -4], "phaseDeg": [30, 40]},
    {"name": "c", "frequenciesHz": [100, 200], "magnitudeDb": [-5, "x"], "phaseDeg": [50, 60], "coherence": [1, 1]},
    "not an object"]}})");

TEST(DemoTarget, EachItemShowsTheSnapshotAtItsIndex) {
    const std::optional<AlignmentTfFrame> first = demoTargetFor(kPayload, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frequenciesHz, (QList<double>{100.0, 200.0}));
    EXPECT_EQ(first->magnitudeDb, (QList<double>{-1.0, -2.0}));
    EXPECT_EQ(first->phaseDeg, (QList<double>{10.0, 20.0}));
    EXPECT_EQ(first->coherence, (QList<double>{0.9, 0.8}));
    // The mean of 0.9 and 0.8 would be 0.85, so this value is not computed from the snapshot's
    // coherence list.
    EXPECT_DOUBLE_EQ(first->meanCoherence, 0.97);
    EXPECT_TRUE(first->isCapturable());

    const std::optional<AlignmentTfFrame> second = demoTargetFor(kPayload, 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->coherence.isEmpty());
    EXPECT_FALSE(second->isCapturable()) << "a snapshot without coherence cannot be captured";

    const std::optional<AlignmentTfFrame> third = demoTargetFor(kPayload, 2);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->magnitudeDb.isEmpty()) << "a list holding a non-number is not read";
}

TEST(DemoTarget, NoCurveWhereThePayloadHasNoSnapshotObject) {
    const struct {
        const char* name;
        Json payload;
        int index;
    } cases[] = {
        {"an entry that is not an object", kPayload, 3},
        {"past the last snapshot", kPayload, 4},
        {"a negative index", kPayload, -1},
        {"no payload", Json(), 0},
        {"an export that is not an object", Json::parse(R"({"export": []})"), 0},
        {"snapshots that are not a list", Json::parse(R"({"export": {"snapshots": {}}})"), 0},
    };
    // Index 4 is one past the four entries, while index 3 exists but holds a string; both must
    // give an empty optional.
    for (const auto& c : cases) EXPECT_FALSE(demoTargetFor(c.payload, c.index)) << c.name;
}

}  // namespace
}  // namespace quorvalen
