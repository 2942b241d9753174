/*
 * Pins the plain arithmetic behind the home stage with tables of inputs and expected numbers:
 * entry equality and per-kind assets, circular distances, card poses, card sizes, layout flags and
 * where a released drag comes to rest. No widget is built and no state is shared, so the tests can
 * run in isolation. Positions count entries along an endless ring: with four entries, position 8
 * has entry 0 in front again, and a position may also go below zero.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "screens/initial/stage/stage_entry.h"
#include "screens/initial/stage/stage_geometry.h"

namespace quorvalen {
namespace {

TEST(StageEntries, EqualFieldsHashAlikeAndAnyFieldMakesThemDiffer) {
    const StageEntry base{StageEntryKind::alignment, "Align", QString("AI"), QString("3 plans"), QString("long"), false,
                          false};
    StageEntry same = base;
    EXPECT_EQ(base, same);
    EXPECT_EQ(qHash(base), qHash(same));
    // Seven copies for the seven fields, each with one field changed. A new field in StageEntry
    // needs a row here, or a comparison or hash that skips it would pass unnoticed.
    std::vector<StageEntry> changed(7, base);
    changed[0].kind = StageEntryKind::kivo;
    changed[1].title = "Other";
    changed[2].tag.reset();
    changed[3].fact = QString("4 plans");
    changed[4].detail.reset();
    changed[5].lit = true;
    changed[6].marked = true;
    for (const StageEntry& entry : changed) {
        EXPECT_NE(entry, base);
        EXPECT_NE(qHash(entry), qHash(base));
    }
}

TEST(StageEntries, KindsCarryTheirTintAssetsAndKeys) {
    struct Case {
        StageEntryKind kind;
        QRgb tint;
        const char* poster;
        const char* loop;
        const char* key;
    };
    // The tints are compared as 0xAARRGGBB, so full alpha is part of the check. Paths and keys are
    // spelled out, so renaming an asset or a card key has to be matched in this table.
    const Case cases[] = {
        {StageEntryKind::alignment, 0xFFF49F57, "assets/images/home/stage/alinhar.webp",
         "assets/video/stage/alinhar.mp4", "initial_ai_alignment_button"},
        {StageEntryKind::kivo, 0xFFFF4FB8, "assets/images/home/stage/kivo.webp", "assets/video/stage/kivo.mp4",
         "initial_kivo_dj_button"},
        {StageEntryKind::measurement, 0xFF00D4FF, "assets/images/home/stage/medicao.webp",
         "assets/video/stage/medicao.mp4", "initial_measurement_button"},
        {StageEntryKind::soundProfile, 0xFFA77BFF, "assets/images/home/stage/perfil.webp",
         "assets/video/stage/perfil.mp4", "initial_sound_profile_button"},
        {StageEntryKind::settings, 0xFFEFB773, "assets/images/home/stage/config.webp", "assets/video/stage/config.mp4",
         "initial_settings_button"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stageEntryTint(c.kind).rgba(), c.tint);
        EXPECT_EQ(stageEntryPosterAsset(c.kind), c.poster);
        EXPECT_EQ(stageEntryLoopAsset(c.kind), c.loop);
        EXPECT_EQ(stageEntryCardKey(c.kind), c.key);
    }
}

TEST(StageGeometry, SignedDistanceWrapsWithHalfATurnForward) {
    struct Case {
        int i, n;
        double position, expected;
    };
    // The distance is i minus position, brought into the range above -n/2 up to and including n/2.
    // For entry 0 of 4 at 2.5 that is -2.5 + 4 = 1.5; at position 2 both ways are equally long and
    // the result is +2, not -2.
    const Case cases[] = {{0, 4, 2, 2}, {0, 4, 2.5, 1.5}, {0, 4, 1.5, -1.5}, {1, 4, 0, 1}, {3, 4, 0, -1},
                          {0, 4, -7.25, -0.75}, {2, 5, 4.6, 2.4}};
    for (const Case& c : cases) EXPECT_NEAR(signedDistanceTo(c.i, c.n, c.position), c.expected, 1e-12) << c.position;
    EXPECT_DOUBLE_EQ(wrap(4, -1), 3);
    EXPECT_DOUBLE_EQ(wrap(4, 9.5), 1.5);
}

TEST(StageGeometry, ShortestWayLandsOnAWholePositionWithTheEntryInFront) {
    struct Case {
        int n, i;
        double position, expected;
    };
    // The result is the position plus the signed distance: at 7.6 entry 0 of 4 lies 0.4 ahead, so
    // the target is 8. Going to 0 instead would turn the stage back through nearly two whole
    // rounds.
    const Case cases[] = {{4, 2, 0, 2}, {4, 3, 0, -1}, {4, 0, 7.6, 8}, {4, 1, -2.2, -3}, {5, 4, 0.4, -1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(shortestWayTo(c.n, c.i, c.position), c.expected);
}

TEST(StageGeometry, PosesOfALyingStage) {
    const StageCardSize size{640, 450, false};
    // One place to the right of the front: shifted by 0.8 of the 640 px width and one layer step
    // of 10 below the front card's 100. The entry at index 3 mirrors it, since its distance is -1.
    const StageCardPose side = poseOf(size, 4, 1, 1.0, 0);
    EXPECT_DOUBLE_EQ(side.shift, 512);
    EXPECT_DOUBLE_EQ(side.depth, -240);
    EXPECT_DOUBLE_EQ(side.turn, -46);
    EXPECT_DOUBLE_EQ(side.scale, 0.88);
    EXPECT_DOUBLE_EQ(side.dim, 0.5);
    EXPECT_EQ(side.layer, 90);
    EXPECT_FALSE(side.onLeft);
    EXPECT_TRUE(side.touchable);

    // Two places away in a ring of four is the far side, where the card is invisible and so must
    // not catch touches.
    const StageCardPose opposite = poseOf(size, 4, 2, 1.0, 0);
    EXPECT_DOUBLE_EQ(opposite.opacity, 0);
    EXPECT_FALSE(opposite.touchable);

    const StageCardPose left = poseOf(size, 4, 3, 1.0, 0);
    EXPECT_TRUE(left.onLeft);
    EXPECT_DOUBLE_EQ(left.turn, 46);
    EXPECT_DOUBLE_EQ(left.shift, -512);

    const StageCardPose frontCard = poseOf(size, 4, 0, 1.0, 0);
    EXPECT_EQ(frontCard.layer, 100);
    EXPECT_DOUBLE_EQ(frontCard.opacity, 1);
    EXPECT_DOUBLE_EQ(frontCard.turn, 0);
}

TEST(StageGeometry, StandingCardsTurnLessAndTheIntroBringsTheFrontFirst) {
    const StageCardSize standing{320, 480, true};
    const StageCardPose side = poseOf(standing, 4, 1, 1.0, 0);
    // Standing cards sit further apart relative to their width, 0.9 against the 0.8 of lying ones,
    // and turn by 32 degrees instead of 46.
    EXPECT_DOUBLE_EQ(side.turn, -32);
    EXPECT_DOUBLE_EQ(side.shift, 0.9 * 320);
    // Early in the intro the front card has arrived further than its neighbour.
    EXPECT_GT(arrivalOf(0, 0.3), arrivalOf(1, 0.3));
    EXPECT_DOUBLE_EQ(arrivalOf(0, 0), 0);
    EXPECT_DOUBLE_EQ(poseOf(standing, 4, 0, 0, 0).depth, -900);
    EXPECT_DOUBLE_EQ(poseOf(standing, 4, 0, 0, 0).opacity, 0);
}

TEST(StageGeometry, CardSizeAndLayoutFlags) {
    const StageCardSize lying = StageCardSize::of({1000, 500});
    EXPECT_DOUBLE_EQ(lying.width, 640);
    EXPECT_DOUBLE_EQ(lying.height, 450);
    EXPECT_FALSE(lying.standing);
    const StageCardSize standing = StageCardSize::of({400, 700});
    EXPECT_DOUBLE_EQ(standing.width, 320);
    EXPECT_DOUBLE_EQ(standing.height, 480);
    EXPECT_TRUE(standing.standing);

    struct Case {
        QSizeF size;
        StageLayout expected;
    };
    // The flags are compared in their declaration order. 800x450 and 450x450 have the same height
    // but differ in the first flag, so it cannot be decided from the height alone.
    const Case cases[] = {
        {{1280, 720}, {false, false, true, true}}, {{1024, 640}, {false, false, false, false}},
        {{800, 450}, {true, false, false, false}}, {{640, 260}, {true, false, false, false}},
        {{420, 860}, {false, true, true, false}},  {{320, 640}, {false, true, false, false}},
        {{460, 400}, {true, true, false, false}},  {{450, 450}, {false, true, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(StageLayout::of(c.size), c.expected) << c.size.width() << "x" << c.size.height();
}

// A negative velocity carries the position upwards. A slow release moves on once the drag has
// covered enough of an entry, somewhere between 0.1 and 0.2. A flick is held to one entry while
// the drag is short, so -20 after 0.5 gives 1, but after 1.5 entries the same flick runs on to 8.
TEST(StageGeometry, ReleasedDragsSettle) {
    struct Case {
        const char* name;
        double position, start, velocity, expected;
    };
    // Width 1000: one entry is 800 px of drag.
    const Case cases[] = {
        {"slow after 0.2 goes one further", 0.2, 0, 0, 1},
        {"slow after 0.1 goes back", 0.1, 0, 0, 0},
        {"slow back after 0.2", -0.2, 0, 0, -1},
        {"fast flick after half an entry moves one", 0.5, 0, -20, 1},
        {"fast flick after 1.5 follows the projection", 1.5, 0, -20, 8},
        {"a flick against the drag stays on the start", 0.1, 0, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(settleTargetOf(1000, c.position, c.start, c.velocity), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvalen
