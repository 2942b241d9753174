/*
 * Drives the engine that turns a listener's answers into a score for each sound axis, with no
 * audio involved. A session opens with one direction round for each of the four tonal axes; an
 * axis whose round got a side then earns a refinement round, and buildAxisScores works only once
 * the session is complete. The progress of a test lives in the session, which is passed back into
 * getCurrentRound and registerChoice, so one engine can carry on a session that another created.
 * Clocks are injected because the time of creation becomes the seed for the axis order and the
 * sides.
 */
#include <gtest/gtest.h>

#include <set>

#include "screens/device_control/models/protocol_errors.h"
#include "screens/sound_profile/services/preference_engine_service.h"

using namespace quorvalen;

namespace {

// The clock value becomes the session seed, so a fixed number makes order and sides repeatable.
// The lambda captures it by copy, which lets the returned engine outlive this call.
PreferenceEngineService engineAt(std::int64_t micros) {
    return PreferenceEngineService([micros] { return micros; });
}

// The option of the round holding the kind.
PreferenceRoundChoice choiceOf(const PreferenceRound& round, PreferenceVariantKind kind) {
    // Whatever option A does not hold is taken to be on B, without a check. Callers must ask for a
    // kind the round can hold: one of the two strong ones in a direction round, strong or gentle
    // of the chosen sign in a refinement.
    return round.optionA.variant == kind ? PreferenceRoundChoice::optionA : PreferenceRoundChoice::optionB;
}

}  // namespace

TEST(PreferenceEngine, NoDifferenceEverywhereEndsAfterFourRoundsWithZeroScores) {
    const auto engine = engineAt(1'700'000'000'123'456);
    PreferenceSessionState session = engine.createSession(MusicalGenre::jazz);
    EXPECT_EQ(session.seed, 1'700'000'000'123'456);
    EXPECT_EQ(session.progress(), 0.0);
    // An unfinished session has no scores yet: the call throws instead of filling in zeros.
    EXPECT_THROW(engine.buildAxisScores(session), StateError);
    std::vector<double> progress;
    std::set<SoundAxisId> asked;
    while (!session.isComplete()) {
        const PreferenceRound round = engine.getCurrentRound(session);
        EXPECT_EQ(round.stage, PreferenceRoundStage::direction);
        asked.insert(round.axis);
        // No difference settles the axis without a refinement, so progress moves in quarters: 1 of
        // 4 axes gives 0.25, and the fourth answer ends the session.
        engine.registerChoice(session, PreferenceRoundChoice::noDifference);
        progress.push_back(session.progress());
    }
    EXPECT_EQ(session.answeredRounds, 4);
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    // A set drops repeats, so four answers that yield the four tonal axes prove that each was
    // asked exactly once.
    EXPECT_EQ(asked, (std::set<SoundAxisId>(kTonalSoundAxes.begin(), kTonalSoundAxes.end())));
    const AxisScores scores = engine.buildAxisScores(session);
    // Five scores come from four asked axes: sub-bass gets no round and takes the score of bass.
    // Callers may rely on the order of kAllSoundAxes.
    ASSERT_EQ(scores.size(), 5u);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        EXPECT_EQ(scores[i].first, kAllSoundAxes[i]);
        EXPECT_EQ(scores[i].second, 0);
    }
    try {
        engine.registerChoice(session, PreferenceRoundChoice::optionA);
        FAIL() << "a complete session took an answer";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Preference session is already complete.");
    }
    // The refused answer must not have been counted before the throw.
    EXPECT_EQ(session.answeredRounds, 4);
}

TEST(PreferenceEngine, SameSeedGivesSameOrderAndSides) {
    // Two separate engines share only the clock value, so nothing kept inside one engine can
    // explain the match.
    const auto first = engineAt(42).createSession(MusicalGenre::electronic);
    const auto second = engineAt(42).createSession(MusicalGenre::electronic);
    ASSERT_EQ(first.axes.size(), 4u);
    EXPECT_EQ(first.queue, second.queue);
    for (std::size_t i = 0; i < first.axes.size(); ++i) {
        // The axes list follows the queue order. Comparing the flags index by index is valid only
        // because of that.
        EXPECT_EQ(first.axes[i].axis, first.queue[i]);
        EXPECT_EQ(first.axes[i].swapDirectionOptions, second.axes[i].swapDirectionOptions);
        EXPECT_EQ(first.axes[i].swapRefinementOptions, second.axes[i].swapRefinementOptions);
    }
}

TEST(PreferenceEngine, RoundsPresentTheKindsOnTheDrawnSides) {
    // Over many seeds every flag value occurs; the round follows it and the paths follow the genre.
    const PreferenceEngineService engine;
    int swapped = 0;
    for (std::int64_t seed = 1; seed <= 40; ++seed) {
        auto session = engineAt(seed).createSession(MusicalGenre::jazz);
        const PreferenceRound round = engine.getCurrentRound(session);
        const bool swap = session.axes.front().swapDirectionOptions;
        swapped += swap;
        // The first queued axis is also axes.front(), so its flag governs this round: set puts the
        // plus clip on A, clear the minus clip.
        EXPECT_EQ(round.optionA.variant, swap ? PreferenceVariantKind::plusStrong : PreferenceVariantKind::minusStrong);
        EXPECT_EQ(round.optionA.assetPath, MusicalGenreExtension::assetPathForVariant(MusicalGenre::jazz, round.axis,
                                                                                       round.optionA.variant));
        // Choosing A records the kind A holds.
        engine.registerChoice(session, PreferenceRoundChoice::optionA);
        EXPECT_EQ(session.axes.front().direction, round.optionA.variant);
        // A direction whose refinement is still due counts as half an axis: 0.5 of 4 is 0.125.
        EXPECT_EQ(session.progress(), 0.125);
    }
    // Each set flag added 1, so a flag stuck at one value would leave 0 or 40 here.
    EXPECT_GT(swapped, 0);
    EXPECT_LT(swapped, 40);
}

TEST(PreferenceEngine, RefinementAnswersGiveTheirScores) {
    struct Case {
        PreferenceVariantKind direction;
        std::optional<PreferenceVariantKind> refinement;  // none: no difference
        int score;
    };
    // The direction gives the sign, the refinement the size: strong makes it 2, gentle 1. Hearing
    // no difference between strong and gentle keeps the direction and counts as 1.
    const Case cases[] = {
        {PreferenceVariantKind::plusStrong, PreferenceVariantKind::plusStrong, 2},
        {PreferenceVariantKind::plusStrong, PreferenceVariantKind::plusGentle, 1},
        {PreferenceVariantKind::plusStrong, std::nullopt, 1},
        {PreferenceVariantKind::minusStrong, PreferenceVariantKind::minusStrong, -2},
        {PreferenceVariantKind::minusStrong, PreferenceVariantKind::minusGentle, -1},
        {PreferenceVariantKind::minusStrong, std::nullopt, -1},
    };
    const auto engine = engineAt(7);
    for (const Case& c : cases) {
        auto session = engine.createSession(MusicalGenre::electronic);
        // Only bass gets a direction.
        while (session.answeredRounds < 4) {
            const auto round = engine.getCurrentRound(session);
            // The seed decides the order and the sides, so bass is found by its axis and the
            // option by its kind, not by position.
            engine.registerChoice(session, round.axis == SoundAxisId::bass ? choiceOf(round, c.direction)
                                                                           : PreferenceRoundChoice::noDifference);
        }
        ASSERT_FALSE(session.isComplete());
        const auto refinement = engine.getCurrentRound(session);
        EXPECT_EQ(refinement.axis, SoundAxisId::bass);
        EXPECT_EQ(refinement.stage, PreferenceRoundStage::refinement);
        // Three axes are settled and bass is half done: 3.5 of 4 is 0.875.
        EXPECT_EQ(session.progress(), 0.875);
        engine.registerChoice(session, c.refinement ? choiceOf(refinement, *c.refinement)
                                                    : PreferenceRoundChoice::noDifference);
        ASSERT_TRUE(session.isComplete());
        const auto scores = engine.buildAxisScores(session);
        EXPECT_EQ(scoreOf(scores, SoundAxisId::bass), c.score);
        EXPECT_EQ(scoreOf(scores, SoundAxisId::subBass), c.score);
        EXPECT_EQ(scoreOf(scores, SoundAxisId::treble), 0);
        EXPECT_EQ(session.answeredRounds, 5);
    }
}

TEST(PreferenceEngine, RefinementsNeverStartWithTheAxisJustHeard) {
    const PreferenceEngineService engine;
    // A single order could keep the rule by luck, so 200 seeds are tried.
    for (std::int64_t seed = 100; seed < 300; ++seed) {
        auto session = engineAt(seed).createSession(MusicalGenre::electronic);
        // Ends as the fourth axis heard. That one got a direction, so it is among the three
        // refinements and could really come first; otherwise the check below could not fail.
        SoundAxisId last{};
        for (int i = 0; i < 4; ++i) {
            last = engine.getCurrentRound(session).axis;
            // The first axis gets no difference, the rest a direction: three refinements.
            engine.registerChoice(session, i == 0 ? PreferenceRoundChoice::noDifference : PreferenceRoundChoice::optionB);
        }
        ASSERT_EQ(session.queue.size(), 3u);
        EXPECT_NE(session.queue.front(), last) << "seed " << seed;
        // Once the last direction round is answered, the waiting refinements have moved into the
        // queue.
        EXPECT_TRUE(session.pendingRefinements.empty());
        while (!session.isComplete()) engine.registerChoice(session, PreferenceRoundChoice::optionA);
        // Four direction rounds and three refinements.
        EXPECT_EQ(session.answeredRounds, 7);
        EXPECT_EQ(session.progress(), 1.0);
    }
}

TEST(PreferenceEngine, NoDifferenceHasNoWinningOption) {
    // A default round will do, since the refused choice names neither option.
    const PreferenceRound round;
    try {
        (void)round.optionForChoice(PreferenceRoundChoice::noDifference);
        FAIL();
    } catch (const ArgumentValueError<PreferenceRoundChoice>& error) {
        EXPECT_EQ(error.name(), "choice");
        EXPECT_EQ(error.invalidValue(), PreferenceRoundChoice::noDifference);
        EXPECT_NE(std::string(error.what()).find("No-difference has no winning option."), std::string::npos);
    }
}

// Axis and variant are joined by two underscores, while one underscore splits the words inside a
// name: lowMid becomes low_mid.
TEST(MusicalGenreExtension, NamesTheClipPaths) {
    EXPECT_EQ(MusicalGenreExtension::assetPathForVariant(MusicalGenre::jazz, SoundAxisId::presence,
                                                         PreferenceVariantKind::minusGentle),
              "assets/audio/music/jazz/presence__minus_1p5.mp3");
    EXPECT_EQ(MusicalGenreExtension::assetPathForVariant(MusicalGenre::electronic, SoundAxisId::lowMid,
                                                         PreferenceVariantKind::plusStrong),
              "assets/audio/music/electronic/low_mid__plus_6.mp3");
    // The neutral path carries no axis: sub-bass is passed in and leaves no trace in the name.
    EXPECT_EQ(MusicalGenreExtension::assetPathForVariant(MusicalGenre::electronic, SoundAxisId::subBass,
                                                         PreferenceVariantKind::neutral),
              "assets/audio/music/electronic/neutral.mp3");
}
