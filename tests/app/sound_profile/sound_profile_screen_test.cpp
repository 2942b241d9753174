/*
 * Drives the sound profile screen as a user would, from the intro through the listening session to
 * the result, and checks the flow state, the labels, the fake player and the stored profile after
 * each step. Further runs make a clip fail to load, stop through an error or load late, make the
 * save fail, and start from damaged stored text. The last two tests need no application: they
 * check the text helpers and the column layout of the band grid. Within the fixture tests each
 * action is followed by settle(), directly or through click(), before its result is read.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/async/detach.h"
#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "providers/app_scope.h"
#include "screens/sound_profile/screen/sound_profile_band_grid.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"
#include "screens/sound_profile/screen/sound_profile_result_view.h"
#include "screens/sound_profile/screen/sound_profile_screen.h"
#include "screens/sound_profile/screen/sound_profile_session_view.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "screens/sound_profile/state/sound_profile_screen_state.h"
#include "sound_profile_screen_fixture.h"
#include "support/app_harness.h"
#include "support/fake_audio_plugins.h"
#include "support/screenshots.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;
using Side = PreferencePresentationSide;

TEST_F(SoundProfileScreenTest, RunsATestFromTheIntroToTheStoredResult) {
    open();
    EXPECT_FALSE(flow().isBootstrapping);
    EXPECT_EQ(flow().step, SoundProfileViewStep::intro);
    EXPECT_TRUE(openedSliding);
    ASSERT_TRUE(button("sound_profile_intro_start_button")->isVisible());
    // The hero has drawn its curve.
    app.scheduler().advance(Millis(1500));
    settle();
    saveScreenshot(app.window(), "sound_profile_intro");
    // The small window must count as compact by the screen's own size, not the window's, because
    // isCompact() is given screen->size().
    app.window().resize(720, 520);
    settle();
    EXPECT_TRUE(SoundProfileScreen::isCompact(screen->size()));
    saveScreenshot(app.window(), "sound_profile_intro_compact");
    app.window().resize(1280, 800);
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    app.scheduler().advance(Millis(400));
    settle();
    saveScreenshot(app.window(), "sound_profile_intro_light");
    app.scope().themeMode().setThemeMode(ThemeMode::dark);
    app.scheduler().advance(Millis(400));
    settle();
    // The genre is picked before the start button is pressed, because the session takes over the
    // selection at that moment.
    click("sound_profile_genre_jazz");
    EXPECT_EQ(state().selectedGenre(), MusicalGenre::jazz);
    click("sound_profile_intro_start_button");

    ASSERT_EQ(flow().step, SoundProfileViewStep::session);
    EXPECT_EQ(screen->findChild<SoundProfileSessionView*>()->graphicsEffect(), nullptr) << "views change without a slide";
    // The seed is the value of the fixed clock that open() hands to the screen, so the rounds do
    // not depend on the real time.
    EXPECT_EQ(flow().session->seed, 1234567);
    EXPECT_EQ(flow().session->genre, MusicalGenre::jazz);
    EXPECT_EQ(text("sound_profile_comparison_title"), "Comparison 1");
    EXPECT_EQ(text("sound_profile_session_percent"), "0%");
    // Voting is locked until both sides were heard; the same button is enabled further down once B
    // has played too.
    EXPECT_FALSE(button("sound_profile_vote_A")->isEnabled());
    saveScreenshot(app.window(), "sound_profile_session_nothing_heard");

    // A vote before both sides were heard is ignored.
    click("sound_profile_play_A");
    EXPECT_TRUE(flow().hasHeardA);
    EXPECT_EQ(flow().playingSide, Side::a);
    EXPECT_EQ(button("sound_profile_play_A")->text(), "Stop A");
    EXPECT_EQ(text("sound_profile_heard_a"), "Played");
    // Only the file name at the end is compared, so the check does not depend on the folder the
    // clip was loaded from.
    EXPECT_EQ(players->state->loads.back().endsWith(QFileInfo(flow().currentRound->optionA.assetPath).fileName()), true);
    saveScreenshot(app.window(), "sound_profile_session_a_playing");
    // The vote goes straight to the state because the button is still disabled. This shows that
    // the state refuses it by itself and does not rely on the button.
    detach(state().vote(Side::a), "test_vote");
    settle();
    EXPECT_EQ(flow().session->answeredRounds, 0);

    // A second press on the playing side stops it; the side stays heard.
    click("sound_profile_play_A");
    EXPECT_FALSE(flow().playingSide.has_value());
    EXPECT_FALSE(players->state->playing);
    EXPECT_EQ(button("sound_profile_play_A")->text(), "Play A");
    EXPECT_TRUE(flow().hasHeardA);

    click("sound_profile_play_B");
    EXPECT_TRUE(button("sound_profile_vote_A")->isEnabled());
    saveScreenshot(app.window(), "sound_profile_session_both_heard");

    // Two quick votes register one answer.
    detach(state().vote(Side::a), "test_vote");
    detach(state().vote(Side::b), "test_vote");
    settle();
    EXPECT_EQ(flow().session->answeredRounds, 1);
    EXPECT_EQ(text("sound_profile_comparison_title"), "Comparison 2");
    // The heard marks belong to one round: the next pair starts unheard, and both sides have to be
    // played again before a vote.
    EXPECT_FALSE(flow().hasHeardA);
    EXPECT_FALSE(flow().hasHeardB);
    // The percentage is read after 400 ms of virtual time. 13% is the text percentText() gives for
    // 0.125.
    app.scheduler().advance(Millis(400));
    settle();
    EXPECT_EQ(text("sound_profile_session_percent"), "13%");

    // One round is already answered, so this counts the remaining ones. The lower bound leaves the
    // exact length of a session open.
    const int rounds = answerAllWithNoDifference();
    EXPECT_GE(rounds, 3);
    ASSERT_EQ(flow().step, SoundProfileViewStep::result);
    ASSERT_TRUE(flow().latestProfile.has_value());
    // A copy, since flow() gives a reference into the state of this screen, and the profile is
    // still compared after that screen was popped and another one opened.
    const SoundProfile profile = *flow().latestProfile;
    EXPECT_EQ(profile.bandSetId, "graphic_eq_v2_15_band");
    EXPECT_EQ(profile.sessionSeed, 1234567);
    EXPECT_EQ(profile.genre, MusicalGenre::jazz);
    EXPECT_EQ(profile.graphicEqBands.size(), 15u);
    EXPECT_EQ(text("sound_profile_result_summary"), profile.summary);
    // The pattern takes names ending in digits only, so the arrows inside the rows, named
    // sound_profile_band_arrow, are not counted as bands.
    EXPECT_EQ(screen->findChildren<QWidget*>(QRegularExpression("^sound_profile_band_\\d+$")).size(), 15);
    EXPECT_EQ(text("sound_profile_result_instruction"),
              "15-band recommendation. Connect a Lumetra or Sarvik to apply it to the input equalizer.");
    EXPECT_FALSE(button("sound_profile_apply_button")->isEnabled());
    // Reads the stored text directly and parses it, so the check covers what was written and not
    // just what the state holds in memory.
    const auto stored = app.scope().preferences().getString(SoundProfileStorageService::kLatestKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(SoundProfile::fromJson(*stored), profile);
    // The curve has grown to its shape.
    app.scheduler().advance(Millis(1000));
    settle();
    saveScreenshot(app.window(), "sound_profile_result_no_processor");

    // Back to the intro: the latest profile and the genre are kept.
    click("sound_profile_result_restart_button");
    EXPECT_EQ(flow().step, SoundProfileViewStep::intro);
    EXPECT_EQ(flow().latestProfile, profile);
    EXPECT_TRUE(button("sound_profile_genre_jazz")->isChecked());
    EXPECT_EQ(text("sound_profile_latest_summary"), profile.summary);
    saveScreenshot(app.window(), "sound_profile_intro_with_latest");

    // A screen opened again starts on the stored result, with its genre chosen.
    app.navigator().pop();
    settle();
    open();
    EXPECT_EQ(flow().step, SoundProfileViewStep::result);
    EXPECT_EQ(flow().latestProfile, profile);
    EXPECT_EQ(state().selectedGenre(), MusicalGenre::jazz);
}

TEST_F(SoundProfileScreenTest, AClipThatDoesNotPlayIsToastedAndNotHeard) {
    open();
    click("sound_profile_intro_start_button");
    // Two failures are queued, and the toast quotes the second, so the clip is tried twice before
    // the user is told.
    players->state->loadOutcomes = {{platform::AssetLoadOutcome::failed, "bad header"},
                                    {platform::AssetLoadOutcome::failed, "still bad"}};
    click("sound_profile_play_A");
    EXPECT_FALSE(flow().hasHeardA);
    EXPECT_FALSE(flow().playingSide.has_value());
    EXPECT_TRUE(toasted("Could not play the selected audio: Could not play asset \"" +
                        flow().currentRound->optionA.assetPath + "\": still bad"));
}

// The player reports an error after the clip began (its output device went away): the side stops showing as
// playing and the error is toasted; the side stays heard, and it plays again when pressed.
TEST_F(SoundProfileScreenTest, AClipThatStopsThroughAnErrorIsToastedAndCanBePlayedAgain) {
    open();
    click("sound_profile_intro_start_button");
    click("sound_profile_play_B");
    ASSERT_EQ(flow().playingSide, Side::b);
    // The handler is called directly on the next line, so it has to be set by then. It stands for
    // an error that arrives during playback, outside of a load.
    ASSERT_TRUE(players->state->errorHandler);
    players->state->errorHandler({platform::PlayerFailure::deviceLost, QStringLiteral("gone")});
    settle();
    EXPECT_FALSE(flow().playingSide.has_value());
    EXPECT_TRUE(flow().hasHeardB);
    EXPECT_EQ(button("sound_profile_play_B")->text(), "Play B");
    EXPECT_TRUE(toasted("Could not play the selected audio: The audio output device went away"));
    // Counted after the error, so the one extra load below belongs to the second press alone.
    const int loads = int(players->state->loads.size());
    click("sound_profile_play_B");
    EXPECT_EQ(flow().playingSide, Side::b);
    EXPECT_EQ(int(players->state->loads.size()), loads + 1) << "the forgotten clip is loaded anew";
}

TEST_F(SoundProfileScreenTest, OnlyTheNewestPlayRequestMarksItsSideHeard) {
    open();
    click("sound_profile_intro_start_button");
    // A's load hangs; B is pressed before A started and plays once A's load ends.
    players->state->deferLoad = true;
    click("sound_profile_play_A");
    // The side shows as playing as soon as it is pressed, but it counts as heard only once its
    // clip has started.
    EXPECT_EQ(flow().playingSide, Side::a);
    EXPECT_FALSE(flow().hasHeardA);
    // Affects the loads that start from here on; A's load stays open until pendingLoad is called.
    players->state->deferLoad = false;
    click("sound_profile_play_B");
    EXPECT_EQ(flow().playingSide, Side::b);
    // Ends A's load after B was pressed. A must not be marked heard now, although its load
    // succeeded, because a newer request has taken its place.
    players->state->pendingLoad({});
    // More rounds than usual, because the end of A's load, B's own load and its start follow one
    // another.
    settle(20);
    EXPECT_FALSE(flow().hasHeardA);
    EXPECT_TRUE(flow().hasHeardB);
    EXPECT_EQ(flow().playingSide, Side::b);
    EXPECT_EQ(button("sound_profile_play_A")->text(), "Play A");
    EXPECT_EQ(button("sound_profile_play_B")->text(), "Stop B");
}

TEST_F(SoundProfileScreenTest, AFailedSaveStillShowsTheResultAndSaysSo) {
    open();
    click("sound_profile_intro_start_button");
    // Switched on after the session has begun, so that the save at its end is the write that
    // fails.
    app.scope().preferences().setWritesFailForTesting(true);
    answerAllWithNoDifference();
    EXPECT_EQ(flow().step, SoundProfileViewStep::result);
    EXPECT_TRUE(flow().latestProfile.has_value());
    // Compared by its beginning only, as the rest is the text of the storage error.
    EXPECT_TRUE(toasted("The profile was not saved: "));
    EXPECT_FALSE(app.scope().preferences().contains(SoundProfileStorageService::kLatestKey));
}

TEST_F(SoundProfileScreenTest, ADamagedStoredProfileOpensTheIntro) {
    // Written before open(), because the screen reads the latest profile when it opens.
    app.scope().preferences().setString(SoundProfileStorageService::kLatestKey, "{not json");
    // Goes through the named route, so this test also covers the screen as the route itself builds
    // it, without the fixed clock.
    open(true);
    EXPECT_EQ(flow().step, SoundProfileViewStep::intro);
    EXPECT_FALSE(flow().latestProfile.has_value());
}

TEST(SoundProfileTexts, FormatsGainsFrequenciesProgressAndErrors) {
    // Gains above zero get a plus sign, zero gets none, and whole numbers are shown without
    // decimals.
    const std::pair<double, const char*> gains[] = {{0, "0 dB"}, {1.5, "+1.5 dB"}, {-6, "-6 dB"}, {4, "+4 dB"}, {-0.5, "-0.5 dB"}};
    for (const auto& [gain, expected] : gains) EXPECT_EQ(BandRow::formatGain(gain), expected) << gain;
    // From 1000 Hz on the value is divided by 1000 and shown in kHz, with a decimal only where it
    // is needed: 1600 gives 1.6 and 16000 gives 16.
    const std::pair<double, const char*> frequencies[] = {
        {25, "25 Hz"}, {630, "630 Hz"}, {1000, "1 kHz"}, {1600, "1.6 kHz"}, {6300, "6.3 kHz"}, {16000, "16 kHz"}};
    for (const auto& [hz, expected] : frequencies) EXPECT_EQ(BandRow::formatFrequency(hz), expected) << hz;
    // The place is logarithmic between 20 and 20000 Hz, three decades: log10(25 / 20) / 3 is about
    // 0.032 and log10(16000 / 20) / 3 about 0.968. 10 Hz lies below the axis and is held at 0.
    EXPECT_NEAR(BandRow::placeOnTheAxis(25), 0.032, 0.001);
    EXPECT_NEAR(BandRow::placeOnTheAxis(16000), 0.968, 0.001);
    EXPECT_EQ(BandRow::placeOnTheAxis(10), 0);
    // 12.5 is rounded up to 13.
    EXPECT_EQ(SoundProfileSessionView::percentText(0.125), "13%");
    EXPECT_EQ(SoundProfileSessionView::percentText(1), "100%");
    // Both prefixes are taken off here, but in the next case only the first "Bad state: " goes and
    // the later one stays in the message.
    EXPECT_EQ(SoundProfileScreenState::sanitizeErrorMessage("Bad state: StateError: gone"), "gone");
    EXPECT_EQ(SoundProfileScreenState::sanitizeErrorMessage("x Bad state: y Bad state: z"), "x y Bad state: z");
}

TEST(SoundProfileBandGrid, TwoColumnsFrom560Wide) {
    SoundProfileBandGrid grid;
    std::vector<GraphicEqBand> bands;
    const GraphicEqBandSet set = GraphicEqBandSet::defaultSet();
    // Takes the frequencies from the default set, whose first two are 25 and 40 Hz, the rows
    // looked up by name below.
    for (double hz : set.frequenciesHz()) bands.push_back({hz, 0});
    bands[0].gainDb = 0;
    bands[1].gainDb = -6;
    grid.setBands(bands);
    grid.show();
    // Up and right at 0 dB, down and right for a cut.
    const auto arrowOf = [&](const char* key) {
        return grid.findChild<QWidget*>(key)->findChild<LineIcon*>("sound_profile_band_arrow")->rotation();
    };
    EXPECT_NEAR(arrowOf("sound_profile_band_25"), M_PI / 4, 1e-9);
    EXPECT_NEAR(arrowOf("sound_profile_band_40"), 3 * M_PI / 4, 1e-9);
    // Each case gives the grid width, then the width of the first row and the x of the second.
    // With two columns a gap of 10 is taken off first: (560 - 10) / 2 is 275, and the second
    // column starts at 275 + 10. At 559 there is one column, so the first row is 559 wide and the
    // second starts at 0.
    const std::pair<int, std::pair<int, int>> cases[] = {{560, {275, 285}}, {559, {559, 0}}, {800, {395, 405}}};
    for (const auto& [width, expected] : cases) {
        grid.resize(width, 900);
        // Lays the rows out at once, so their positions can be read without running the event
        // loop.
        grid.layout()->activate();
        const QWidget* first = grid.findChild<QWidget*>("sound_profile_band_25");
        const QWidget* second = grid.findChild<QWidget*>("sound_profile_band_40");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->width(), expected.first) << width;
        EXPECT_EQ(second->x(), expected.second) << width;
        // In one column the second row stands directly below the first, 10 apart.
        if (expected.second == 0) EXPECT_EQ(second->y() - first->y(), first->height() + 10) << width;
    }
}

}  // namespace
}  // namespace quorvalen
