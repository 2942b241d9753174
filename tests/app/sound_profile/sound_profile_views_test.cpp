/*
 * Drives the sound profile screen through its intro and its A/B listening session and checks what
 * the widgets then show. The tests click buttons by object name, move virtual time past the
 * animations with pass(), and read looks, texts and positions back from the widget tree. A session
 * test has to call open() and click the start button first, because the panels are looked up
 * inside the session view. The animation switch is shared by all tests, so the fixture turns it on
 * again after each one.
 */
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QScrollArea>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_choice_panel.h"
#include "screens/sound_profile/screen/sound_profile_intro_view.h"
#include "screens/sound_profile/screen/sound_profile_session_view.h"
#include "screens/sound_profile/widgets/neon_curve_hero.h"
#include "screens/sound_profile/widgets/neon_progress_tube.h"
#include "screens/sound_profile/widgets/neon_speaker.h"
#include "sound_profile_screen_fixture.h"
#include "support/screenshots.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;
using ViewSide = PreferencePresentationSide;

// The accessors look their widget up on every call, because a vote replaces the panels. A pointer
// kept across a vote still means the old comparison.
class SoundProfileViewsTest : public SoundProfileScreenTest {
protected:
    // The switch is static, so a test that turned animations off would otherwise leave them off
    // for the next one.
    void TearDown() override { MotionSettings::setAnimationsEnabled(true); }
    SoundProfileSessionView* session() { return screen->findChild<SoundProfileSessionView*>(); }
    ChoicePanel* panel(ViewSide side) { return session()->panel(side); }
    const QuorvalenTheme& theme() { return QuorvalenTheme::of(screen); }
    QColor statusColor() { return screen->findChild<QLabel*>("sound_profile_vote_status_text")->palette().color(QPalette::WindowText); }
    LineIconKind statusIcon() { return screen->findChild<QWidget*>("sound_profile_vote_status")->findChild<LineIcon*>()->kind(); }
    // Moves the scheduler's clock without real waiting and settles afterwards, so that the checks
    // that follow see the result.
    void pass(Millis time) {
        app.scheduler().advance(time);
        settle();
    }
};

TEST_F(SoundProfileViewsTest, VotingOpensOnceBothSidesWereHeard) {
    open();
    click("sound_profile_intro_start_button");
    ASSERT_EQ(flow().step, SoundProfileViewStep::session);
    click("sound_profile_play_A");
    // The tolerances of 1e-9 below need finished animations; 400 ms is enough for the panel look
    // and the heard mark to reach their end values.
    pass(Millis(400));
    // A plays: its panel glows, its speaker is lit, its control offers to stop A in the grave ink.
    ChoicePanel* a = panel(ViewSide::a);
    // The edge has three levels in this test: 0.18 for a side not heard, 0.45 for one heard but
    // silent, 0.85 for the one playing. The glow goes with playing only: 0.35 here, 0 after the
    // stop.
    EXPECT_NEAR(a->shownLook().glow, 0.35, 1e-9);
    EXPECT_NEAR(a->shownLook().edge, 0.85, 1e-9);
    EXPECT_TRUE(a->playButton()->speaker()->isPlaying());
    EXPECT_EQ(a->playButton()->icon()->kind(), LineIconKind::stop);
    EXPECT_EQ(a->playButton()->icon()->color(), theme().inkBass);
    EXPECT_EQ(a->playButton()->text(), "Stop A");
    EXPECT_EQ(panel(ViewSide::b)->shownLook().edge, 0.18) << "B not heard yet";
    EXPECT_TRUE(a->heardMark()->isHeard());
    // The mark's icon grows from 0.85 to 1 when its side has been heard, so the two sides must
    // differ here.
    EXPECT_NEAR(a->heardMark()->iconScale(), 1, 1e-9);
    EXPECT_NEAR(panel(ViewSide::b)->heardMark()->iconScale(), 0.85, 1e-9);
    // "No difference" is locked as well: it is also a judgement on both sides, and B has not been
    // played.
    for (const char* key : {"sound_profile_vote_A", "sound_profile_vote_B", "sound_profile_vote_no_difference"})
        EXPECT_FALSE(button(key)->isEnabled()) << key;
    EXPECT_EQ(text("sound_profile_vote_status_text"), "Play A and B at least once before voting.");
    EXPECT_EQ(statusColor(), theme().textSecondary);
    EXPECT_EQ(statusIcon(), LineIconKind::headphones);
    // A second tap asks the screen again, which stops A.
    click("sound_profile_play_A");
    // The flow drops the playing side at the click itself; only the look needs the 400 ms that
    // follow.
    EXPECT_FALSE(flow().playingSide.has_value());
    pass(Millis(400));
    EXPECT_NEAR(a->shownLook().edge, 0.45, 1e-9) << "heard, not playing";
    EXPECT_NEAR(a->shownLook().glow, 0, 1e-9);

    // A was stopped before this click and still counts as heard. The vote buttons open on the
    // click, before any time passes.
    click("sound_profile_play_B");
    for (const char* key : {"sound_profile_vote_A", "sound_profile_vote_B", "sound_profile_vote_no_difference"})
        EXPECT_TRUE(button(key)->isEnabled()) << key;
    EXPECT_EQ(text("sound_profile_vote_status_text"), "Both options were heard. Choose A, B, or no difference.");
    EXPECT_EQ(statusColor(), theme().success);
    EXPECT_EQ(statusIcon(), LineIconKind::checkCircle);
    pass(Millis(400));
    saveScreenshot(app.window(), "sound_profile_session_b_playing");
    // The light theme is only pictured; no check follows it.
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    pass(Millis(400));
    saveScreenshot(app.window(), "sound_profile_session_light");
}

TEST_F(SoundProfileViewsTest, ANewComparisonSlidesInAndTheProgressCountsAlong) {
    open();
    click("sound_profile_intro_start_button");
    // Kept from before the vote, only to compare its address with that of the panel that comes
    // after.
    ChoicePanel* first = panel(ViewSide::a);
    click("sound_profile_play_A");
    click("sound_profile_play_B");
    click("sound_profile_vote_A");
    ASSERT_EQ(flow().session->answeredRounds, 1);
    EXPECT_NE(panel(ViewSide::a), first) << "a new comparison gets new panels";
    EXPECT_FALSE(panel(ViewSide::a)->playButton()->speaker()->isPlaying());
    // A kick of 1 is the resting value, so a new speaker must not take over the movement of the
    // one it replaces.
    EXPECT_EQ(panel(ViewSide::a)->playButton()->speaker()->kick(), 1) << "new speakers rest until their clip starts";
    QWidget* pair = screen->findChild<QWidget*>("sound_profile_choice_pair");
    ASSERT_NE(pair, nullptr);
    // The pair carries a graphics effect only while it slides in; its absence further down is the
    // sign that the slide has ended.
    EXPECT_NE(pair->graphicsEffect(), nullptr) << "slides in";
    // findChildren() also finds hidden widgets, so the old pair has to be gone from the screen's
    // tree and not merely be invisible.
    EXPECT_EQ(screen->findChildren<QWidget*>("sound_profile_choice_pair").size(), 1) << "only the current comparison";
    // 96 ms falls inside the count, so the badge must show a value strictly between the old 0 and
    // the new 13.
    pass(Millis(96));
    // chopped(1) drops the percent sign. toInt() gives 0 for a text that is no number, which the
    // check against 0 then catches too.
    const int counted = text("sound_profile_session_percent").chopped(1).toInt();
    EXPECT_GT(counted, 0);
    EXPECT_LT(counted, 13) << "the badge counts along with the progress";
    pass(Millis(400));
    EXPECT_EQ(pair->graphicsEffect(), nullptr);
    // One answer makes a progress of 0.125. The badge rounds 12.5 up to 13%, while the tube keeps
    // the exact value.
    EXPECT_EQ(text("sound_profile_session_percent"), "13%");
    EXPECT_NEAR(screen->findChild<NeonProgressTube*>("sound_profile_session_progress")->progress(), 0.125, 1e-9);

    // The second vote runs without animations. No pass() comes before its checks, so the end state
    // must be there right after the click.
    MotionSettings::setAnimationsEnabled(false);
    click("sound_profile_play_A");
    click("sound_profile_play_B");
    click("sound_profile_vote_no_difference");
    // Looked up again, because the vote has replaced the pair that the old pointer meant.
    pair = screen->findChild<QWidget*>("sound_profile_choice_pair");
    EXPECT_EQ(pair->graphicsEffect(), nullptr) << "without animations a new comparison appears at once";
    EXPECT_EQ(text("sound_profile_session_percent"), SoundProfileSessionView::percentText(flow().session->progress()))
        << "the progress without counting";
}

TEST_F(SoundProfileViewsTest, TheSessionFitsSmallWindows) {
    open();
    click("sound_profile_intro_start_button");
    // An ASSERT in this lambda leaves only the lambda, so the later window sizes are still checked
    // after a failure.
    const auto check = [&](QSize window, double speaker, double tube, bool rows, bool sideBySide) {
        app.window().resize(window);
        settle();
        ChoicePanel* a = panel(ViewSide::a);
        ChoicePanel* b = panel(ViewSide::b);
        EXPECT_EQ(a->playButton()->speaker()->speakerSize(), speaker) << window.width() << "x" << window.height();
        EXPECT_EQ(screen->findChild<NeonProgressTube*>("sound_profile_session_progress")->thickness(), tube);
        // The panel's own layout tells the compact form: a row runs from left to right, the tall
        // form does not.
        auto* content = qobject_cast<QBoxLayout*>(a->layout());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->direction() == QBoxLayout::LeftToRight, rows) << "compact panels are rows";
        // Equal tops mean that the panels stand side by side; stacked panels have different ones.
        EXPECT_EQ(a->y() == b->y(), sideBySide) << session()->width();
    };
    // Only the height changes between these two calls. At 500 px the speaker shrinks from 132 to
    // 64, the tube from 8 to 6 and the panels become rows, yet they stay side by side: lack of
    // height does not stack them.
    check({1280, 800}, 132, 8, false, true);
    check({1280, 500}, 64, 6, true, true);
    saveScreenshot(app.window(), "sound_profile_session_compact");
    // The limit is tested from both sides: 520 is the first value to give the large speaker, 519
    // still gives 104.
    EXPECT_EQ(SoundProfileSessionView::speakerSizeFor(false, 519), 104);
    EXPECT_EQ(SoundProfileSessionView::speakerSizeFor(false, 520), 132);
    app.window().resize(300, 800);
    settle();
    // Guards the checks below: if the window did not shrink far enough, the order of the panels
    // would say nothing about the narrow layout.
    ASSERT_LT(session()->width(), 330);
    EXPECT_GT(panel(ViewSide::b)->y(), panel(ViewSide::a)->y()) << "A above B when narrow";
    const QWidget* viewport = session()->findChild<QScrollArea*>()->viewport();
    const QWidget* card = screen->findChild<QWidget*>("sound_profile_session_panel");
    // The card's right edge is mapped into the viewport's coordinates, so margins and the offsets
    // of parents count too. The point at x = width lies just past the last pixel, hence "less or
    // equal".
    EXPECT_LE(card->mapTo(viewport, QPoint(card->width(), 0)).x(), viewport->width()) << "nothing cut off at the right";
    saveScreenshot(app.window(), "sound_profile_session_narrow");
}

TEST_F(SoundProfileViewsTest, TheIntroLeavesOutTheExtrasWhenLow) {
    open();
    auto* intro = screen->findChild<SoundProfileIntroView*>();
    ASSERT_NE(intro, nullptr);
    // isVisible() is true only when all parents are visible too, so the intro must be showing for
    // the !compact checks to hold.
    const auto check = [&](QSize window, bool compact) {
        app.window().resize(window);
        settle();
        EXPECT_EQ(intro->isCompact(), compact) << intro->height();
        EXPECT_EQ(screen->findChild<QWidget*>("sound_profile_intro_wordmark")->isVisible(), !compact);
        EXPECT_EQ(screen->findChild<QWidget*>("sound_profile_intro_points")->isVisible(), !compact);
        EXPECT_EQ(intro->hero()->height(), compact ? 56 : 104);
        EXPECT_EQ(screen->findChild<QLabel*>("sound_profile_intro_title")->font().pixelSize(), compact ? 18 : 22);
    };
    check({1280, 800}, false);
    check({720, 520}, true);
    // These two run while the intro is still compact from the last check(): the selector is not
    // one of the extras that are left out.
    EXPECT_FALSE(screen->findChild<QWidget*>("sound_profile_latest")->isVisible()) << "no latest profile yet";
    EXPECT_TRUE(screen->findChild<QWidget*>("sound_profile_genre_selector")->isVisible());
}

TEST_F(SoundProfileViewsTest, ThePickedStyleWaitsForTheScreen) {
    open();
    auto* intro = screen->findChild<SoundProfileIntroView*>();
    std::vector<MusicalGenre> picked;
    // The props are set directly and the callback only records the pick. Nothing answers with new
    // props, which separates the view's own behaviour from the screen's.
    intro->setProps(*AppLocalizations::of(intro),
                    {std::nullopt, MusicalGenre::jazz, [&](MusicalGenre genre) { picked.push_back(genre); }, [] {}});
    EXPECT_TRUE(button("sound_profile_genre_jazz")->isChecked());
    EXPECT_FALSE(button("sound_profile_genre_electronic")->isChecked());
    // Qt toggles a checkable button by itself on a click, so the view has to put the check back on
    // jazz.
    QTest::mouseClick(button("sound_profile_genre_electronic"), Qt::LeftButton);
    EXPECT_EQ(picked, std::vector<MusicalGenre>{MusicalGenre::electronic});
    EXPECT_TRUE(button("sound_profile_genre_jazz")->isChecked()) << "unchanged until the screen gives new props";
    EXPECT_FALSE(button("sound_profile_genre_electronic")->isChecked());
    // A click on the checked segment would uncheck a plain checkable button; here it must stay on.
    QTest::mouseClick(button("sound_profile_genre_jazz"), Qt::LeftButton);
    EXPECT_TRUE(button("sound_profile_genre_jazz")->isChecked()) << "exactly one segment stays selected";
}

TEST_F(SoundProfileViewsTest, TheHeroIsWholeAtOnceWithoutAnimations) {
    // Comes before open(), so that the hero is already built without animations; no time passes
    // before the check.
    MotionSettings::setAnimationsEnabled(false);
    open();
    EXPECT_EQ(screen->findChild<SoundProfileIntroView*>()->hero()->progress(), 1);
}

}  // namespace
}  // namespace quorvalen
