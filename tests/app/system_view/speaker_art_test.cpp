/*
 * Checks the colours, level of detail and painted pictures of drivers, from a single cone up to
 * whole scenes of ways. Colour checks compute the expected blend with the helpers lerpColor and
 * scaled, while picture checks paint the same thing twice by different routes and compare the
 * images. The scene tests go through one chain: a model gives a speaker stack, stack and model
 * give a motion, the motion gives a frame, and the painter reads that frame through a pointer.
 * Stack, frame and theme therefore have to outlive the painting. Tolerances stand where rounding
 * may differ, exact equality where a reused result must not show.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include "scene_ways.h"
#include "screens/system_view/scene/scene_motion.h"
#include "screens/system_view/scene/speaker_art.h"
#include "screens/system_view/scene/system_scene_painter.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

const QColor kWay = QColor::fromRgba(0xFF8A55F7);
const QColor kInk = QColor::fromRgba(0xFFFFFFFF);

// Compares channels as fractions of 1, so the tolerance of 0.01 is about two and a half steps of
// an 8-bit channel and rounding in a blend doesn't fail the check. The text names the case, since
// a failure is reported here and not at the caller's line.
void expectColour(const QColor& actual, const QColor& expected, const char* what) {
    EXPECT_NEAR(actual.redF(), expected.redF(), 0.01) << what;
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.01) << what;
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.01) << what;
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.01) << what;
}

// The last argument is the share of the second colour: 0.15 keeps 85 percent of the grey and takes
// 15 percent of the way colour.
QColor mix(QRgb a, const QColor& b, double t) { return lerpColor(QColor::fromRgba(a), b, t); }

TEST(SpeakerArtLook, ColoursByPose) {
    BoxPose plain;
    SpeakerLook look = SpeakerLook::of(kWay, plain, kInk, 0);
    expectColour(look.accent, kWay, "accent at rest");
    // 0.32 is the glow at an emphasis of 1; the poses below scale it.
    EXPECT_NEAR(look.glow.alphaF(), 0.32, 0.01);

    BoxPose pointed;
    pointed.emphasis = 2;
    look = SpeakerLook::of(kWay, pointed, kInk, 0);
    expectColour(look.accent, lerpColor(kWay, kInk, 0.35), "pointed accent");
    // The glow grows in step with the emphasis: 0.32 * 2 = 0.64.
    EXPECT_NEAR(look.glow.alphaF(), 0.64, 0.01);

    BoxPose other;
    other.emphasis = 0.15;
    other.dimmed = 1;
    look = SpeakerLook::of(kWay, other, kInk, 0);
    expectColour(look.accent, mix(0xFF2B2B30, kWay, 0.15), "another pointed");
    // 0.32 * 0.15 = 0.048. The tolerance is halved because 0.01 would be a fifth of so small a
    // value.
    EXPECT_NEAR(look.glow.alphaF(), 0.048, 0.005);
    expectColour(look.plate, scaled(QColor::fromRgba(0xFF45454C), 0.6), "shade 0.6");

    BoxPose muted;
    muted.muted = 1;
    look = SpeakerLook::of(kWay, muted, kInk, 0);
    expectColour(look.accent, QColor::fromRgba(0xFF2B2B30), "muted accent");
    // Compared as a whole number, so even one step of glow left on a muted driver fails.
    EXPECT_EQ(look.glow.alpha(), 0);
    expectColour(look.plate, scaled(QColor::fromRgba(0xFF45454C), 0.65), "muted shade");
    muted.dimmed = 1;
    // The two reductions add up and don't multiply: 1 - 0.4 for dimmed - 0.35 for muted = 0.25,
    // where a product of the shades would give 0.39.
    expectColour(SpeakerLook::of(kWay, muted, kInk, 0).plate, scaled(QColor::fromRgba(0xFF45454C), 0.25), "both");

    BoxPose inverted;
    inverted.flip = 1;
    look = SpeakerLook::of(kWay, inverted, kInk, 0);
    expectColour(look.cone, kWay, "inverted cone");
    expectColour(look.horn, mix(0xFF45454C, kWay, 0.8), "inverted horn");
    // The bulge belongs to the turn itself: nothing once the flip is complete, and its full 1.0
    // halfway through.
    EXPECT_DOUBLE_EQ(look.bulge, 0.0);
    inverted.flip = 0.5;
    EXPECT_DOUBLE_EQ(SpeakerLook::of(kWay, inverted, kInk, 0).bulge, 1.0);

    // Ambient breathing: brightens by at most 0.042 towards the ink, dims below the way colour.
    look = SpeakerLook::of(kWay, plain, kInk, 1);
    expectColour(look.accent, lerpColor(kWay, kInk, 0.042), "breath in");
    look = SpeakerLook::of(kWay, plain, kInk, -1);
    // Breathing out leaves 88 percent of the way colour and blends in 12 percent of the dark grey,
    // the same grey a muted accent ends at.
    expectColour(look.accent, mix(0xFF2B2B30, kWay, 0.88), "breath out");
}

TEST(SpeakerArtDetail, LevelsByDriverCount) {
    // Both sides of each limit are listed, 8 and 9, then 32 and 33, so a limit moved by one driver
    // shows up.
    const std::pair<int, Detail> cases[] = {{1, Detail::fine},   {8, Detail::fine},   {9, Detail::plain},
                                            {32, Detail::plain}, {33, Detail::crowd}, {256, Detail::crowd}};
    for (const auto& [spots, detail] : cases) EXPECT_EQ(SpeakerArt::detailFor(spots), detail) << spots;
    EXPECT_EQ(SpeakerArt::ringsOf(Detail::fine), 9);
    EXPECT_EQ(SpeakerArt::hornRingsOf(Detail::crowd), 2);
    const QList<ProfilePoint> horn{{1.0, 0.06}, {0.7, -0.14}, {0.46, -0.34}, {0.29, -0.54}, {0.19, -0.74}, {0.16, -0.94}};
    EXPECT_EQ(ringsAlong(horn, 2), (QList<ProfilePoint>{{1.0, 0.06}, {0.16, -0.94}})) << "a crowd horn: mouth and throat";
    const QList<ProfilePoint> three = ringsAlong(horn, 3);
    // Three rings over six points sit at positions 0, 2.5 and 5. The middle one falls halfway
    // between the third and fourth points, which gives a radius of (0.46 + 0.29) / 2 = 0.375.
    EXPECT_NEAR(three[1].radius, (0.46 + 0.29) / 2, 1e-12);
    // The first two quads have the same corners in opposite order, so the winding alone decides
    // the side. The third has no area and must count as not seen from inside.
    EXPECT_TRUE(SpeakerArt::isSeenFromInside({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_FALSE(SpeakerArt::isSeenFromInside({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(SpeakerArt::isSeenFromInside({{0, 0}, {0, 0}, {0, 0}}));
}

// One cone driver of the given diameter at the image centre, under a painter scale, tilted a little.
QImage paintDriver(const SpeakerLook& look, double size, double painterScale) {
    QImage image(320, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(painterScale, painterScale);
    const QList<SpeakerSpot> spots{{0, 0, size}};
    // The painter scale also multiplies the translation, so it is divided out first: at a scale of
    // 4 the driver moves to 40, which lands on pixel 160, the image centre.
    const Matrix4 front = Matrix4::translation(160 / painterScale, 160 / painterScale, 0) * Matrix4::rotationY(0.4);
    SpeakerArt(p, front, spots, look).paint(SpeakerKind::cone, 0);
    return image;
}

TEST(SpeakerArtDrawing, KeptDiscImagesFollowLookAndDeviceSize) {
    const SpeakerLook purple = SpeakerLook::of(kWay, BoxPose{}, kInk, 0);
    BoxPose flipped;
    flipped.flip = 1.0;
    const SpeakerLook green = SpeakerLook::of(QColor::fromRgba(0xFF2BD46A), flipped, kInk, 0);
    // The order matters: the first look is painted, then the other, then the first once more
    // inside the check. A kept image picked up for the wrong look would make that last picture
    // differ.
    const QImage first = paintDriver(purple, 240, 1.0);
    const QImage other = paintDriver(green, 240, 1.0);
    EXPECT_EQ(paintDriver(purple, 240, 1.0), first) << "drawn again after another look";
    EXPECT_GT(largestChannelDifference(first, other, false), 40) << "another look shows";
    // Small first, then the same small driver under a larger painter scale: it must not be an enlarged
    // small picture, but match the driver drawn at that size.
    paintDriver(purple, 60, 1.0);
    // 60 at a scale of 4 covers the same 240 device pixels as the driver it is compared with. The
    // small picture is painted in a statement of its own above, because C++ doesn't fix the order
    // in which the two arguments here are evaluated.
    EXPECT_LE(largestChannelDifference(paintDriver(purple, 60, 4.0), paintDriver(purple, 240, 1.0), false), 12);
}

// A scene of the given ways painted straight into an image.
QImage paintScene(const SystemViewModel& model, const QList<SceneTag>& tags, QSize size) {
    // The motion reads the stack by reference and the painter shares ownership of it, so both work
    // from the same geometry.
    auto stack = std::make_shared<const SpeakerStack>(SpeakerStack::of(model.vias));
    const SceneMotion motion(model, std::nullopt, *stack);
    SceneFrameHolder frame(motion.frame(false));
    QList<QColor> colours;
    // One colour per way, in the order of the model's ways.
    for (int i = 0; i < model.vias.size(); ++i) colours << kWay;
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    SystemScenePainter(stack, colours, tags, QFont(), &frame, &theme).paint(p, QSizeF(size));
    return image;
}

TEST(ScenePainting, ACrowdedWayAndATagAtTheRightEdge) {
    SystemViewModel crowd;
    crowd.vias = {cones("many", 6, 40)};
    const QImage crowded = paintScene(crowd, {SceneTag{QStringLiteral("2.00 ms"), true, true}}, QSize(640, 360));
    saveScreenshot(QPixmap::fromImage(crowded), "system_scene_crowded_way");

    saveScreenshot(QPixmap::fromImage(paintScene(crowd, {}, QSize(200, 300))), "system_scene_narrow");
    const QSizeF canvas(400, 300);
    const QSizeF pill(80, 24);
    // A pill starts 0.35 of its width left of the anchor and 0.2 of its height above it: 200 - 28
    // = 172 and 100 - 4.8 = 95.2. Then it is kept on the canvas: 390 - 28 = 362 goes back to 400 -
    // 80 = 320, and 299 - 4.8 = 294.2 goes back to 300 - 24 = 276.
    struct Case {
        QPointF anchor;
        QRectF place;
    } cases[] = {
        {{200, 100}, {{172, 95.2}, pill}},
        {{390, 100}, {{320, 95.2}, pill}} /* pushed left onto the canvas */,
        {{10, 2}, {{0, 0}, pill}},
        {{200, 299}, {{172, 276}, pill}},
    };
    // QRectF compares approximately, so 95.2 needs no tolerance of its own.
    for (const Case& c : cases) EXPECT_EQ(SystemScenePainter::pillAt(c.anchor, pill, canvas), c.place) << c.anchor.x();
    // The right-hand limit would be 50 - 80 = -30 here, below the left-hand one, so zero has to
    // win and the pill's start stays on the canvas.
    EXPECT_EQ(SystemScenePainter::pillAt({5, 5}, pill, QSizeF(50, 10)).topLeft(), QPointF(0, 0)) << "a pill wider than the canvas";
    SystemViewModel one;
    one.vias = {cones("one", 15, 2)};
    // A width of 0 makes a null image on which no painter can begin; what counts is that painting
    // an empty canvas returns at all.
    const QImage nothing = paintScene(one, {}, QSize(0, 300));
    EXPECT_TRUE(nothing.isNull());
}

// A painter kept from frame to frame paints each new canvas, theme and frame as a new painter would.
TEST(ScenePainting, AKeptPainterFollowsTheCanvasTheThemeAndTheFrame) {
    const SystemViewModel model = fiveWays();
    auto stack = std::make_shared<const SpeakerStack>(SpeakerStack::of(model.vias));
    const SceneMotion motion(model, std::nullopt, *stack);
    const QList<QColor> colours(model.vias.size(), kWay);
    // The motion is never advanced, so two calls with the same phase describe the same frame and
    // their pictures can be compared exactly.
    auto frameAt = [&](double phase) {
        SceneFrame frame = motion.frame(false);
        frame.ambientPhase = phase;
        return frame;
    };
    SceneFrameHolder frame(frameAt(0));
    QuorvalenTheme theme = QuorvalenTheme::darkColors();
    // Holds pointers to the frame holder and the theme, so the assignments in the loop below reach
    // it without building it again.
    const SystemScenePainter kept(stack, colours, {}, QFont(), &frame, &theme);
    auto paintWith = [](const SystemScenePainter& painter, QSize size, qreal ratio) {
        // The image is sized in device pixels and then told its ratio. The painter begun on it
        // afterwards works in logical units, so the size passed to paint stays unscaled.
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paint(p, QSizeF(size));
        return image;
    };
    QImage before = paintWith(kept, QSize(640, 360), 1);
    // Each step changes one thing against the step before it, so a failure names what the kept
    // painter missed.
    struct Step {
        const char* what;
        QSize size;
        qreal ratio;
        bool light;
        double phase;
    } steps[] = {
        {"a resize", {900, 500}, 1, false, 0},
        {"another pixel ratio", {900, 500}, 2, false, 0},
        {"a theme switch", {900, 500}, 2, true, 0},
        {"a frame of the ambient glow", {900, 500}, 2, true, 1},
    };
    for (const Step& step : steps) {
        theme = step.light ? QuorvalenTheme::lightColors() : QuorvalenTheme::darkColors();
        frame.setValue(frameAt(step.phase));
        const QImage now = paintWith(kept, step.size, step.ratio);
        // The new painter gets its own copies of theme and frame, so it shares just the stack and
        // the colours with the kept one.
        const QuorvalenTheme sameTheme = theme;
        const SceneFrameHolder sameFrame(frameAt(step.phase));
        EXPECT_EQ(now, paintWith(SystemScenePainter(stack, colours, {}, QFont(), &sameFrame, &sameTheme), step.size,
                                 step.ratio))
            << step.what;
        // Without this check, a change that both painters ignore would still pass as equal.
        EXPECT_NE(now, before) << step.what << " changes the picture";
        before = now;
    }
}

// Painted from the main thread a frame is drawn in bands of rows on several threads at once; from a thread of the
// pool it is drawn whole there. Both give the same picture, mid-entrance (boxes drawn through layers) and at rest
// with a pointed way, its tags and a pixel ratio of 2.
TEST(ScenePainting, InBandsOnThreadsAsWhole) {
    const SystemViewModel model = fiveWays();
    auto stack = std::make_shared<const SpeakerStack>(SpeakerStack::of(model.vias));
    const QList<QColor> colours(model.vias.size(), kWay);
    QList<SceneTag> tags;
    for (int i = 0; i < model.vias.size(); ++i) tags << SceneTag{QStringLiteral("1.50 ms"), true, i == 1};
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    struct Case {
        const char* what;
        double seconds;
        qreal ratio;
    } cases[] = {{"mid-entrance", 0.3, 1}, {"at rest", 3.0, 2}};
    for (const Case& c : cases) {
        SceneMotion motion(model, model.vias.first().id, *stack);
        // The entrance has to be staged before the clock moves: 0.3 seconds then stops partway
        // through it, and 3.0 seconds lies after its end.
        motion.stageEntrance();
        motion.advance(c.seconds);
        const SceneFrameHolder frame(motion.frame(true));
        const SystemScenePainter painter(stack, colours, tags, QFont(), &frame, &theme);
        auto paintOnce = [&] {
            QImage image(QSize(640, 360) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::black);
            QPainter p(&image);
            painter.paint(p, QSizeF(640, 360));
            return image;
        };
        const QImage banded = paintOnce();
        QImage whole;
        // The task writes to locals of this loop by reference. Waiting on the semaphore keeps them
        // alive until it is done, and makes its writes visible before the images are compared.
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            whole = paintOnce();
            done.release();
        });
        done.acquire();
        // A band's rows lie at another offset in its own picture: the engine's fixed-point steps may round a
        // level apart.
        EXPECT_LE(largestChannelDifference(banded, whole), 2) << c.what;
    }
}

}  // namespace
}  // namespace quorvalen::testing
