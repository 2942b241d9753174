/*
 * These tests check the glowing look of the sound profile screens: easing curves, filled button,
 * panel, speaker and curve hero. Painted parts are drawn into an image and single pixels are read
 * at places worked out from the geometry, with wide margins on the colours. Moving parts run on a
 * virtual clock that the test advances by hand, so their progress can be read at chosen moments.
 * Tests that depend on the global animation switch hold it through a guard object, and some images
 * are also saved as screenshots.
 */
#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "screens/sound_profile/widgets/neon_curve_hero.h"
#include "screens/sound_profile/widgets/neon_panel.h"
#include "screens/sound_profile/widgets/neon_speaker.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"

namespace quorvalen {
namespace {

// Restores the animation switch after a test that changes it.
struct AnimationSwitch {
    // The old value is stored in the initializer list, before the body overwrites the setting.
    // Reading it any later would save the new value.
    explicit AnimationSwitch(bool enabled) : before(MotionSettings::animationsEnabled()) {
        MotionSettings::setAnimationsEnabled(enabled);
    }
    // Running in the destructor, this also restores the setting when a failed ASSERT leaves the
    // test early.
    ~AnimationSwitch() { MotionSettings::setAnimationsEnabled(before); }
    bool before;
};

// The image is 1.44 times the speaker size, so a size of 100 gives 144 pixels a side with the
// centre at 72. The pixel positions in the tests depend on this.
QImage paintSpeaker(const NeonSpeakerPainter& speaker) {
    const int side = int(std::ceil(1.44 * speaker.size));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // On opaque black, a colour channel directly shows how much light the speaker adds at that
    // point.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    speaker.paint(painter, QSizeF(side, side));
    return image;
}

TEST(NeonEasing, CurvesRunFromZeroToOneAndTheBackCurveOvershoots) {
    using Curve = double (*)(double);
    // All four share one signature, so the checks of both end points run over the same list.
    const Curve curves[] = {&NeonEasing::easeOut, &NeonEasing::easeOutCubic, &NeonEasing::easeInOutCubic,
                            &NeonEasing::backEaseOut};
    for (Curve curve : curves) {
        EXPECT_NEAR(curve(0), 0, 1e-6);
        EXPECT_NEAR(curve(1), 1, 1e-6);
    }
    EXPECT_GT(NeonEasing::easeOutCubic(0.5), 0.85) << "fast start";
    EXPECT_LT(NeonEasing::easeInOutCubic(0.2), 0.1) << "slow start";
    EXPECT_NEAR(NeonEasing::easeInOutCubic(0.5), 0.5, 0.05);
    double peak = 0;
    // The curve is sampled in steps of 0.01. Since it ends at 1, a peak above 1.05 means that it
    // rises past its goal and comes back.
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, NeonEasing::backEaseOut(i / 100.0));
    EXPECT_GT(peak, 1.05) << "overshoots before it settles";
}

TEST(NeonFilledButton, RaisedUnlessDisabledInTheSideColour) {
    const QuorvalenTheme& theme = AppTheme::sharedDark().colors;
    const NeonFilledButtonStyle style = neonFilledButtonStyle(ProfileNeon::lowMid, theme);
    EXPECT_EQ(style.background, ProfileNeon::lowMid);
    EXPECT_EQ(style.shadow, ProfileNeon::lowMid);
    EXPECT_EQ(style.foreground, theme.onButtonFill);
    EXPECT_EQ(style.disabledBackground, theme.neonTrack);
    // The rgb value leaves out the alpha, which is checked on its own in the next line.
    EXPECT_EQ(style.disabledForeground.rgb(), theme.highlight.rgb());
    EXPECT_NEAR(style.disabledForeground.alphaF(), 0.35, 0.01);

    QPushButton button;
    style.applyTo(&button);
    style.applyTo(&button);  // styled again on every rebuild
    // Fetched only after the second applyTo, because setting a new effect on a widget deletes the
    // one before it. The cast gives null if there is no effect or one of another kind.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isEnabled());
    EXPECT_EQ(shadow->color(), ProfileNeon::lowMid);
    // The style isn't applied again here, so the shadow has to follow the button's enabled state
    // by itself.
    button.setEnabled(false);
    EXPECT_FALSE(shadow->isEnabled()) << "elevation 0 while disabled";
    button.setEnabled(true);
    EXPECT_TRUE(shadow->isEnabled()) << "elevation 8 again once enabled";
    EXPECT_EQ(NeonFilledButtonStyle::elevationFor(true), 8);
    EXPECT_EQ(NeonFilledButtonStyle::elevationFor(false), 0);
}

TEST(NeonPanel, AnAccentLightsTheEdgeAndTheRoomAround) {
    // Renders one panel inside the dark theme and returns its pixels. Leaving out the accent is a
    // case of its own, not a default colour.
    const auto paint = [](std::optional<QColor> accent) {
        auto* panel = new NeonPanel(accent);
        AlwaysDarkTheme dark(panel);
        dark.resize(300, 200);
        // The widgets are never shown, so the layout has to be run by hand to give the panel its
        // size before the image is made from it.
        dark.layout()->activate();
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        // A transparent start means that any alpha found later was painted by the panel.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the room
        // around the panel and hide whether it glows.
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const int room = NeonPanel::kGlowRoom;
    const QImage plain = paint(std::nullopt);
    // The panel's edge starts at x = room, so this point lies four pixels outside it, in the space
    // kept for the glow.
    EXPECT_EQ(plain.pixelColor(room - 4, 100).alpha(), 0) << "no shadow without an accent";
    const QColor hairline = plain.pixelColor(room, 100);
    EXPECT_GT(hairline.alpha(), 100);
    // Red and blue close together mean a near grey, so no accent colour has leaked into the plain
    // edge.
    EXPECT_LT(std::abs(hairline.red() - hairline.blue()), 12) << "a neutral hairline edge";
    const QImage lit = paint(ProfileNeon::lowMid);
    const QColor glow = lit.pixelColor(room - 4, 100);
    EXPECT_GT(glow.alpha(), 0) << "the accent glows around the panel";
    EXPECT_GT(lit.pixelColor(room, 100).red(), lit.pixelColor(room, 100).green() + 30) << "an accent edge";
    lit.save(testing::screenshotFile("sound_profile_neon_panel"));
}

TEST(NeonSpeaker, RingsAndConeFollowTheKick) {
    // Each ring lives 0.64 of the kick, the three starting 0.18 apart.
    const struct {
        int ring;
        double kick;
        std::optional<double> phase;
    } rings[] = {{0, 0, std::nullopt}, {0, 0.32, 0.5}, {1, 0.18, std::nullopt}, {1, 0.5, 0.5},
                 {2, 0.36, std::nullopt}, {2, 0.68, 0.5}, {0, 0.7, std::nullopt}, {2, 1, std::nullopt}};
    for (const auto& c : rings) {
        // The phase is (kick - 0.18 × ring) / 0.64. Ring 1 at 0.5 gives 0.32 / 0.64 = 0.5, and
        // ring 0 at 0.7 is past its end at 0.64. A ring has no phase at the exact moment it
        // starts, and ring 2 ends just as the kick does, at 1.
        const std::optional<double> phase = NeonSpeakerPainter::ringPhase(c.ring, c.kick);
        // Stops the test on a mismatch, so that the expected phase is sure to exist when it is
        // read below.
        ASSERT_EQ(phase.has_value(), c.phase.has_value()) << c.ring << " at " << c.kick;
        if (phase) EXPECT_NEAR(*phase, *c.phase, 1e-9);
    }
    EXPECT_EQ(NeonSpeakerPainter::coneMotion(1), 0);
    // The expected motion is 0.045 times the part of the kick still left: 11/12 × 0.045 = 0.04125.
    // At a kick of 1 nothing is left, so the cone is at rest.
    EXPECT_NEAR(NeonSpeakerPainter::coneMotion(1.0 / 12), (11.0 / 12) * 0.045, 1e-9);

    // A kick of 1 means finished, so this speaker is playing but shows no rings.
    NeonSpeakerPainter speaker{ProfileNeon::high, true, 100, Qt::white, 1};
    const QImage resting = paintSpeaker(speaker);
    speaker.kick = 0.32;  // the first ring halfway out, at about 1.2 × the radius
    const QImage kicking = paintSpeaker(speaker);
    // The radius is 50 and a ring grows by up to 0.44 of it, reaching 72 at the end, the border of
    // the image. The point lies to the right of the centre, at the radius for phase 0.5.
    const QPoint onRing(72 + int(std::lround(50 * (1 + 0.44 * NeonEasing::easeOut(0.5)))), 72);
    EXPECT_EQ(resting.pixelColor(onRing), QColor(Qt::black)) << "no ring at rest";
    EXPECT_GT(kicking.pixelColor(onRing).blue(), 60) << "a ring in the side's colour while kicking";
    kicking.save(testing::screenshotFile("sound_profile_speaker_kick"));

    // The rim is lit while playing and dim otherwise.
    const QPoint onRim(72 + 48, 72);
    // The kick goes back to rest so that only isPlaying differs from the first image, and the
    // change at the rim can't come from a ring.
    speaker.kick = 1;
    speaker.isPlaying = false;
    const QImage idle = paintSpeaker(speaker);
    EXPECT_GT(resting.pixelColor(onRim).blue(), idle.pixelColor(onRim).blue() + 60);
}

TEST(NeonSpeaker, KicksOnceWhenItStartsPlaying) {
    AnimationSwitch animations(true);
    testing::VirtualScheduler clock;
    NeonSpeaker speaker(clock, ProfileNeon::lowMid, "A");
    speaker.setSize(132);
    // 1.44 × 132 is 190.08, rounded up to 191 so that the outermost ring isn't cut off.
    EXPECT_EQ(speaker.width(), 191) << "room for the rings: 1.44 × the size";
    EXPECT_EQ(speaker.kick(), 1) << "at rest";
    speaker.setPlaying(true);
    EXPECT_EQ(speaker.kick(), 0);
    clock.advance(Millis(800));
    // Halfway after 800 ms, so the further 900 ms below carry the kick past its end, where it must
    // stay at 1.
    EXPECT_NEAR(speaker.kick(), 0.5, 0.02);
    clock.advance(Millis(900));
    EXPECT_EQ(speaker.kick(), 1);
    speaker.setPlaying(true);
    EXPECT_EQ(speaker.kick(), 1) << "no second kick while the clip keeps playing";
    // Stopping first makes the next start count as a new one. The clock then moves only 100 ms, so
    // the second stop comes in the middle of a kick.
    speaker.setPlaying(false);
    speaker.setPlaying(true);
    clock.advance(Millis(100));
    speaker.setPlaying(false);
    EXPECT_EQ(speaker.kick(), 1) << "stopping rests the kick at once";

    NeonSpeaker appearing(clock, ProfileNeon::high, "B");
    // Unlike setPlaying(true), this takes over the playing state without starting the kick.
    appearing.restAt(true);
    EXPECT_TRUE(appearing.isPlaying());
    EXPECT_EQ(appearing.kick(), 1) << "a speaker that appears playing does not kick";

    // Changes the setting directly; the guard at the top of the test still puts back the value
    // from before the test.
    MotionSettings::setAnimationsEnabled(false);
    NeonSpeaker still(clock, ProfileNeon::high, "B");
    still.setPlaying(true);
    EXPECT_EQ(still.kick(), 1) << "without animations: lit at once, no rings, no cone motion";
    EXPECT_TRUE(still.painter().isPlaying);
    EXPECT_EQ(still.painter().ringInk, QColor(Qt::white));
}

TEST(NeonCurveHero, DrawsAlongItsPointsAndLightsTheMarkersItPassed) {
    const QSizeF canvas(600, 104);
    const std::array<QPointF, 7> points = NeonCurvePainter::pointsFor(canvas);
    // Heights are measured upward from the middle at 52, in units of 0.36 × 104 = 37.44 pixels. A
    // height of 0.55 gives y = 31.408, and 0.45 at the right end gives 35.152.
    EXPECT_EQ(points[0], QPointF(0, 52 - 0.36 * 104 * 0.55));
    EXPECT_EQ(points[6], QPointF(600, 52 - 0.36 * 104 * 0.45));
    EXPECT_GT(points[3].y(), 52) << "a negative height lies below the middle";
    const QPainterPath path = NeonCurvePainter::smoothThrough(points);
    EXPECT_EQ(path.pointAtPercent(0), points[0]);
    EXPECT_EQ(path.pointAtPercent(1), points[6]);
    // A path stores one element for the starting point and three for each cubic segment, 19 in all
    // for seven points.
    EXPECT_EQ(path.elementCount(), 1 + 6 * 3) << "one cubic segment between neighbours";

    // The pairs 0.11 and 0.12 enclose the place where the first marker lights up. The count only
    // grows with progress and reaches four at the end.
    const std::pair<double, int> lit[] = {{0, 0}, {0.11, 0}, {0.12, 1}, {0.5, 2}, {0.7, 3}, {1, 4}};
    for (const auto& [progress, markers] : lit) EXPECT_EQ(NeonCurvePainter::litMarkers(progress), markers) << progress;

    const auto paint = [&](double progress) {
        QImage image(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        NeonCurvePainter{progress, Qt::white}.paint(painter, canvas);
        return image;
    };
    // Taken from the path itself, so the point stays on the curve if its heights change. At 95 %
    // of the length it is reached only by a nearly complete curve.
    const QPointF end = path.pointAtPercent(0.95);
    const QPoint nearEnd(int(end.x()), int(end.y()));
    EXPECT_LT(paint(0).pixelColor(nearEnd).blue(), 40) << "nothing but the guides at 0";
    EXPECT_LT(paint(0.5).pixelColor(nearEnd).blue(), 40) << "the curve stops at half its length";
    EXPECT_GT(paint(1).pixelColor(nearEnd).blue(), 120) << "the whole curve, blue at the right";
    paint(1).save(testing::screenshotFile("sound_profile_curve_hero"));
}

TEST(NeonCurveHero, WholeAtOnceWithoutAnimations) {
    testing::VirtualScheduler clock;
    {
        // The inner block ends the hero first and then this guard, so the setting is back to its
        // old value before the second guard stores it.
        AnimationSwitch animations(true);
        NeonCurveHero hero(clock);
        hero.resize(400, 104);
        hero.show();
        // Showing the hero starts the drawing, but nothing moves until the clock does.
        EXPECT_EQ(hero.progress(), 0);
        clock.advance(Millis(700));
        EXPECT_NEAR(hero.progress(), 0.5, 0.05);
        clock.advance(Millis(800));
        EXPECT_EQ(hero.progress(), 1);
    }
    // The switch has to be off before the hero is created and shown, because the clock isn't
    // advanced again and progress must be complete at once.
    AnimationSwitch animations(false);
    NeonCurveHero hero(clock);
    hero.show();
    EXPECT_EQ(hero.progress(), 1);
}

}  // namespace
}  // namespace quorvalen
