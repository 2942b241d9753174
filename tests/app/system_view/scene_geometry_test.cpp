/*
 * Checks the still geometry of the speaker scene, from driver counts and sizes to the box a tap
 * selects. A list of ways becomes a stack of boxes, a camera is fitted round that stack, and a
 * geometry combines camera, frame and stack into box transforms and outlines. The tests follow
 * that chain, so a wrong box size also shifts the camera and tap expectations further down.
 * Lengths are in the same units as the driver diameters, angles are in radians, and y points up
 * from the bottom of the stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene_ways.h"
#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_camera.h"
#include "screens/system_view/scene/scene_frame.h"

namespace quorvalen::testing {
namespace {

SystemViewModel modelOf(QList<SystemVia> vias) {
    SystemViewModel model;
    model.vias = std::move(vias);
    return model;
}

// One default pose is added for each box, so poses and boxes share their indexes. A test that
// needs a lifted or delayed box edits its pose before building the geometry.
SceneFrame restingFrame(const SpeakerStack& stack, double turn = -0.52) {
    SceneFrame frame;
    frame.turn = turn;
    for (qsizetype i = 0; i < stack.boxes.size(); ++i) frame.poses.append(BoxPose{});
    return frame;
}

TEST(SpeakerStackLayout, SizesOfStacks) {
    // Two different ways to have nothing to draw: this one has a driver count but no transducer
    // class, the next has a class but a count of zero. Both come out at the same plain box size.
    SystemVia none = cones("none", 10, 2);
    none.transducerClass.reset();
    SystemVia zero = cones("zero", 10, 0);
    struct Case {
        const char* name;
        QList<SystemVia> vias;
        double width, height, depth;
    } cases[] = {
        {"two 15-inch cones", {cones("a", 15, 2)}, 36, 18, 18},
        {"one tweeter", {wayOf("t", "tweeter", TransducerFamily::tweeter, 1, 1)}, 15, 5.7, 11},
        {"no transducer", {none}, 15, 7, 11},
        {"no drivers", {zero}, 15, 7, 11},
        {"very wide", {cones("w", 10, 3), cones("x", 8, 1)}, 36, 12 + 9.6, 18},
    };
    // A cone takes a square cell of 1.2 times its diameter: two of 15 give 2 × 18 = 36 across and
    // 18 high. In the last case the row of three tens sets the width, 3 × 12 = 36, and the heights
    // add up, 12 + 9.6.
    for (const Case& c : cases) {
        const SpeakerStack stack = SpeakerStack::of(c.vias);
        EXPECT_NEAR(stack.width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(stack.height, c.height, 1e-9) << c.name;
        EXPECT_NEAR(stack.depth, c.depth, 1e-9) << c.name;
    }
    const SpeakerStack empty = SpeakerStack::of({none});
    EXPECT_FALSE(empty.boxes[0].kind);
    EXPECT_TRUE(empty.boxes[0].spots.isEmpty());
}

TEST(SpeakerStackLayout, DriverPlacesAndBoxesInOrder) {
    // Boxes are stacked upwards in list order. The first is 18 high with its centre at 9, and the
    // second, 1.2 × 6 = 7.2 high, has its centre at 18 + 3.6. Spots are measured from the centre
    // of their own box.
    const SpeakerStack two = SpeakerStack::of({cones("a", 15, 2), cones("b", 6, 1)});
    EXPECT_EQ(two.boxes[0].spots, (QList<SpeakerSpot>{{-9, 0, 15}, {9, 0, 15}}));
    EXPECT_EQ(two.boxes[0].kind, SpeakerKind::cone);
    EXPECT_DOUBLE_EQ(two.boxes[0].centreY, 9);
    EXPECT_DOUBLE_EQ(two.boxes[1].centreY, 18 + 3.6);
    EXPECT_DOUBLE_EQ(two.height, 18 + 7.2);

    // Five stand three over two, the lower two centred; rows fill from the top.
    const QList<SpeakerSpot> five = SpeakerStack::of({cones("f", 10, 5)}).boxes[0].spots;
    const QList<SpeakerSpot> expected{{-12, 6, 10}, {0, 6, 10}, {12, 6, 10}, {-6, -6, 10}, {6, -6, 10}};
    EXPECT_EQ(five, expected);
    const QList<SpeakerSpot> four = SpeakerStack::of({cones("f", 10, 4)}).boxes[0].spots;
    EXPECT_EQ(four, (QList<SpeakerSpot>{{-6, 6, 10}, {6, 6, 10}, {-6, -6, 10}, {6, -6, 10}}));
}

TEST(SpeakerStackLayout, DriverSizesByKind) {
    // The drawn size is not the given one for compression drivers and tweeters: 3 draws as 13 for
    // the former and 4.5 for the latter. A missing size falls back to 10 for a compression driver
    // and 8 for a cone.
    struct Case {
        SystemVia via;
        double size;
    } cases[] = {
        {wayOf("h", "driver", TransducerFamily::compressionDriver, 3, 1), 13},
        {wayOf("h", "driver", TransducerFamily::compressionDriver, 1.5, 1), 11},
        {wayOf("h", "driver", TransducerFamily::compressionDriver, std::nullopt, 1), 10},
        {wayOf("t", "tweeter", TransducerFamily::tweeter, 3, 1), 4.5},
        {wayOf("c", "grave", TransducerFamily::cone, std::nullopt, 1), 8},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SpeakerStack::of({c.via}).boxes[0].spots[0].size, c.size);
}

TEST(SpeakerStackLayout, RowsForCounts) {
    // Up to three drivers stay in one row, and zero still gives one row. Larger counts get about
    // twice as many columns as rows: 18 is three rows of six, 50 is five of ten.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 2}, {18, 3}, {50, 5}, {256, 11}};
    for (const auto& [count, rows] : cases) EXPECT_EQ(rowsFor(count), rows) << count;
}

TEST(SpeakerStackLayout, AHugeStoredCountDrawsAtMostTheLimit) {
    // With one spot stored per driver, an uncapped count of this size would need an enormous list.
    const SpeakerStack stack = SpeakerStack::of({cones("many", 8, 2'000'000'000)});
    EXPECT_EQ(stack.boxes[0].spots.size(), SpeakerStack::kMostDriversDrawn);
    EXPECT_TRUE(std::isfinite(stack.width));
}

TEST(SceneCameraFitting, EnvelopeAndFitByTheTighterExtent) {
    const SpeakerStack stack = SpeakerStack::of({cones("a", 15, 2)});
    const auto [lower, upper] = envelopeOf(stack);
    // 18 is half the width of 36. 14 is half the depth, 9, plus 5, the distance the longest delay
    // sets a box back in the motion tests.
    const double r = std::hypot(18.0, 14.0);
    EXPECT_NEAR(lower.radius, 1.1 * r, 1e-12);
    EXPECT_DOUBLE_EQ(lower.y, -1.1);
    EXPECT_NEAR(upper.radius, r, 1e-12);
    EXPECT_DOUBLE_EQ(upper.y, 18);

    // The outermost ring point touches the view edge at 1/1.04 of the distance: with the margin it
    // lies inside, at 1/1.04-ish of the half extent from the centre.
    for (const QSizeF size : {QSizeF(1280, 400), QSizeF(300, 900)}) {
        const SceneCamera camera = SceneCamera::fitting(stack, size.width(), size.height());
        double reachX = 0, reachY = 0;
        for (const Ring& ring : {lower, upper})
            for (int k = 0; k < 24; ++k) {
                const double theta = k * 2 * std::numbers::pi / 24;
                const QPointF p =
                    projectThrough(camera.matrix, ring.radius * std::cos(theta), ring.y, ring.radius * std::sin(theta));
                // Reach is a share of the half extent, so 1 is the edge of the view. The tighter
                // direction must come above 0.9 and the other below it, which shows the fit used
                // the right one.
                reachX = std::max(reachX, std::abs(p.x() - size.width() / 2) / (size.width() / 2));
                reachY = std::max(reachY, std::abs(p.y() - size.height() / 2) / (size.height() / 2));
            }
        const bool wide = size.width() > size.height();
        EXPECT_LT(std::max(reachX, reachY), 1.0) << wide;
        EXPECT_GT(wide ? reachY : reachX, 0.9) << wide;
        EXPECT_LT(wide ? reachX : reachY, 0.9) << wide;
        EXPECT_DOUBLE_EQ(camera.eyeX, 0.0);
        // The camera looks at the middle of the envelope, y = (18 - 1.1) / 2 = 8.45, from 0.2
        // radians above it.
        EXPECT_NEAR(std::atan2(camera.eyeY - (18 - 1.1) / 2, camera.eyeZ), 0.2, 1e-12);
    }
}

TEST(SceneCameraFitting, FacingTest) {
    const SpeakerStack stack = SpeakerStack::of({cones("a", 15, 2)});
    const SceneCamera camera = SceneCamera::fitting(stack, 800, 400);
    const Matrix4 front = Matrix4::translation(0, 9, 9);
    // A face looks along its own +Z, and the rotation applies before the translation. Half a turn
    // about Y makes this one look away. The top face is visible because the camera stands above
    // the stack.
    const Matrix4 back = Matrix4::translation(0, 9, -9) * Matrix4::rotationY(std::numbers::pi);
    const Matrix4 top = Matrix4::translation(0, 18, 0) * Matrix4::rotationX(-std::numbers::pi / 2);
    const Matrix4 bottom = Matrix4::translation(0, 0, 0) * Matrix4::rotationX(std::numbers::pi / 2);
    EXPECT_TRUE(camera.isFacing(front));
    EXPECT_FALSE(camera.isFacing(back));
    EXPECT_TRUE(camera.isFacing(top));
    EXPECT_FALSE(camera.isFacing(bottom));
}

TEST(SceneHull, ConvexHullDropsInnerAndCollinearPoints) {
    // (1, 1) lies inside, while (1, 0) and (2, 1) lie on edges. The comparison is between lists,
    // so the starting corner and the direction round the hull count too.
    const QList<QPointF> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}, {2, 1}};
    const QList<QPointF> hull = hullOf(square);
    EXPECT_EQ(hull, (QList<QPointF>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    // Eight corners of which several fall on one line (a box seen straight on).
    const QList<QPointF> flat{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 3}, {4, 3}, {0, 3}, {0, 3}};
    EXPECT_EQ(hullOf(flat).size(), 4);
    EXPECT_TRUE(hullOf({}).isEmpty());
}

TEST(SceneHitTest, TapsSelectTheBoxUnderThePoint) {
    const SpeakerStack stack = SpeakerStack::of({cones("low", 15, 2), cones("high", 10, 2)});
    const SceneCamera camera = SceneCamera::fitting(stack, 800, 500);
    const SceneGeometry geometry(camera, restingFrame(stack), stack);
    const QPointF lowCentre = projectThrough(camera.matrix * geometry.boxSpace(0), 0, 0, stack.depth / 2);
    const QPointF highCentre = projectThrough(camera.matrix * geometry.boxSpace(1), 0, 0, stack.depth / 2);
    EXPECT_EQ(geometry.viaAt(lowCentre), "low");
    EXPECT_EQ(geometry.viaAt(highCentre), "high");
    EXPECT_EQ(geometry.viaAt(QPointF(4, 4)), std::nullopt);
    // The seam: the higher box's outline overlaps the top face of the lower one.
    const QPointF seam = projectThrough(camera.matrix * geometry.boxSpace(1), 0, -geometry.halfHeightOf(1), 0);
    EXPECT_TRUE(geometry.silhouetteOf(0).contains(seam));
    EXPECT_EQ(geometry.viaAt(seam), "high");
}

TEST(SceneHitTest, BoxSpacesFollowPoseAndTurn) {
    const SpeakerStack stack = SpeakerStack::of({cones("a", 15, 2)});
    SceneFrame frame = restingFrame(stack, 0.0);
    frame.poses[0].lift = 2;
    frame.poses[0].pointed = 1;
    frame.poses[0].setBack = 0.5;
    const SceneGeometry geometry(SceneCamera::fitting(stack, 800, 500), frame, stack);
    const Matrix4 box = geometry.boxSpace(0);
    // Elements 12 to 14 of the matrix hold the x, y and z translation. Pointing brings a box 1.3
    // forward and the delay takes 0.5 back, leaving 0.8; the undelayed space carries neither.
    EXPECT_NEAR(box.m[13], 9 + 2, 1e-12);
    EXPECT_NEAR(box.m[14], 1.3 - 0.5, 1e-12);
    EXPECT_NEAR(geometry.undelayedBoxSpace(0).m[14], 0.0, 1e-12);
    // Each box is 0.12 lower than its share of the stack, which leaves a thin gap between
    // neighbours.
    EXPECT_NEAR(geometry.halfHeightOf(0), (18 - 0.12) / 2, 1e-12);

    frame.turn = std::numbers::pi / 2;
    const SceneGeometry turned(SceneCamera::fitting(stack, 800, 500), frame, stack);
    EXPECT_NEAR(turned.boxSpace(0).m[12], 0.8, 1e-12);  // the forward travel turns with the stack
    EXPECT_NEAR(turned.boxSpace(0).m[14], 0.0, 1e-12);
}

}  // namespace
}  // namespace quorvalen::testing
