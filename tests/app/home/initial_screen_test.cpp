/*
 * Drives the home screen inside a running app and checks what its cards say. A test seeds stored
 * texts and a saved-graph count, calls start() and then signIn(), and reads the result through
 * facts() and entry(). The first group follows stored data into card texts in three languages; the
 * second covers home with another page, returns to it, and answers its reads by hand in a chosen
 * order. Seeding comes before start(), which takes the stored texts as its argument.
 */
#include <QSignalSpy>

#include "home_fixture.h"
#include "l10n/app_localizations.h"
#include "navigation/orientation_lock.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/initial/home_entries.h"
#include "screens/sound_profile/models/sound_profile.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen::testing {
namespace {

// "dc_plan" as the automatic mode stores it: a JSON text.
std::string planText(int ways, std::optional<std::string> savedAt) {
    // planText(2, t) gives {"saved_at": t, "vias": [{"via_id": "way1"}, {"via_id": "way2"}]}. Zero
    // ways leave an empty array rather than no key, and a missing time leaves the key out instead
    // of storing null.
    nlohmann::json plan = {{"vias", nlohmann::json::array()}};
    for (int i = 0; i < ways; ++i) plan["vias"].push_back({{"via_id", "way" + std::to_string(i + 1)}});
    if (savedAt) plan["saved_at"] = *savedAt;
    return plan.dump();
}

class HomeFactsTest : public HomeFixture {};

TEST_F(HomeFactsTest, APlanAndSavedGraphsReadIntoTheCardsInEachLanguage) {
    savedGraphs = 3;
    start({{"dc_plan", planText(2, "2026-03-05T21:30:00.000123")}});
    signIn();
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->facts().planWays, 2);
    EXPECT_EQ(entry(0).kind, StageEntryKind::alignment);
    EXPECT_EQ(entry(0).title, "Align the sound");
    EXPECT_EQ(entry(0).tag, "AI");
    EXPECT_EQ(entry(0).fact, QStringLiteral("3/5 · 2 ways"));
    EXPECT_EQ(entry(0).detail, "Last plan on 3/5, 2 ways");
    EXPECT_FALSE(entry(0).marked);
    EXPECT_EQ(entry(1).title, "Measurement");
    EXPECT_EQ(entry(1).fact, "3");
    EXPECT_EQ(entry(1).detail, "3 saved measurements");
    EXPECT_EQ(entry(2).fact, std::nullopt);
    EXPECT_EQ(entry(3).title, "Settings");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(entry(i).lit);
    shoot("home_facts_1280x720");

    // Switching the locale on the running app has to rewrite the cards without another start: 5
    // March reads 3/5 in English, 05/03 in Portuguese and 5/3 in Spanish.
    app->scope().locale().setLocale(AppLocale::brazilianPortuguese());
    settle();
    EXPECT_EQ(entry(0).title, "Alinhar o som");
    EXPECT_EQ(entry(0).detail, QStringLiteral("Último plano em 05/03, 2 vias"));
    EXPECT_EQ(entry(1).detail, QStringLiteral("3 medições salvas"));
    shoot("home_facts_pt_1280x720");
    app->scope().locale().setLocale(AppLocale::spanish());
    settle();
    EXPECT_EQ(entry(0).fact, QStringLiteral("5/3 · 2 vías"));
    shoot("home_facts_es_1280x720");
}

TEST_F(HomeFactsTest, OneSavedGraphAndALatestProfile) {
    savedGraphs = 1;
    SoundProfile profile;
    // Dereferenced without a check, so the text must parse; 7 April then shows as 4/7 on the third
    // card.
    profile.createdAt = *LocalDateTimeMicros::parse("2026-04-07T10:00:00");
    start({{"sound_profile_latest_v1", profile.toMap().dump()}});
    signIn();
    EXPECT_EQ(entry(1).fact, "1");
    EXPECT_EQ(entry(1).detail, "1 saved measurement");
    EXPECT_EQ(entry(2).title, "Sound Profile");
    EXPECT_EQ(entry(2).fact, "4/7");
    EXPECT_EQ(entry(2).detail, "Last profile on 4/7");
}

// The open session wins over a plan that would give a fact by itself. planDate is checked as well,
// so the empty card is known to come from the choice of text and not from a plan that was left
// unread.
TEST_F(HomeFactsTest, AnOpenSessionHidesThePlan) {
    start({{"dc_plan", planText(2, "2026-03-05T21:30:00")}, {"ai_active_session_id", "s-42"}});
    signIn();
    EXPECT_TRUE(home()->facts().sessionOpen);
    EXPECT_TRUE(home()->facts().planDate.has_value()) << "both facts are read";
    EXPECT_EQ(entry(0).title, "Continue the alignment");
    EXPECT_TRUE(entry(0).marked);
    EXPECT_EQ(entry(0).fact, std::nullopt);
    EXPECT_EQ(entry(0).detail, std::nullopt);
    EXPECT_EQ(entry(1).fact, std::nullopt) << "no saved measurements";
    shoot("home_open_session_1280x720");
}

struct PlanCase {
    const char* name;
    std::string plan;
    std::optional<QString> fact;
};

TEST_F(HomeFactsTest, OnlyAPlanWithWaysAndAReadableSaveTimeGivesAFact) {
    // Just the last row yields a fact. 01:30 UTC on 6 March is still 5 March where local time runs
    // more than an hour and a half behind, so 3/5 depends on the zone the test runs in.
    const std::vector<PlanCase> cases{
        {"no ways", planText(0, "2026-03-05T21:30:00"), std::nullopt},
        {"no saved_at", planText(2, std::nullopt), std::nullopt},
        {"unreadable saved_at", planText(2, "last tuesday"), std::nullopt},
        {"not JSON", "{vias", std::nullopt},
        {"UTC read as local", planText(1, "2026-03-06T01:30:00Z"), QStringLiteral("3/5 · 1 way")},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        start({{"dc_plan", c.plan}});
        signIn();
        EXPECT_EQ(entry(0).fact, c.fact);
        // One suffices for the good case because that plan has one way; a good case with more ways
        // would need its own count. The rejected plans with two ways count as zero, so an unusable
        // save time discards the ways as well.
        EXPECT_EQ(home()->facts().planWays, c.fact ? 1 : 0);
        stop();
    }
}

class HomeShowTest : public HomeFixture {};

TEST_F(HomeShowTest, CoveredHomeGivesBackTheLockAndTheButtonAndReadsOnceOnReturn) {
    start();
    signIn();
    // The same pointer is used before, under and after the covering page, so home has to stay
    // alive beneath it rather than be built again on return.
    InitialScreen* screen = home();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isOnShow());
    EXPECT_TRUE(OrientationLock::isOpenFor(screen));
    EXPECT_TRUE(ProcessorPuck::standsAside());
    // Start and sign-in may cause more than one read, so the count is taken as a base and the
    // return is checked as exactly one more.
    const int rounds = screen->factsRound();
    EXPECT_GE(rounds, 1);

    app->navigator().pushNamed("/landing");
    settle(12);
    EXPECT_EQ(top(), "/landing");
    EXPECT_FALSE(screen->isOnShow());
    EXPECT_FALSE(OrientationLock::isOpenFor(screen));
    EXPECT_FALSE(ProcessorPuck::standsAside());
    EXPECT_FALSE(screen->stage()->canInteract());

    back();
    EXPECT_TRUE(screen->isOnShow());
    EXPECT_TRUE(OrientationLock::isOpenFor(screen));
    EXPECT_TRUE(ProcessorPuck::standsAside());
    EXPECT_EQ(screen->factsRound(), rounds + 1);
    EXPECT_TRUE(screen->stage()->canInteract());
}

// The future is taken by value so that it lives in the coroutine's frame; the reader lambda has
// returned long before the test completes the answer.
QCoro::Task<std::optional<HomeFacts>> heldAnswer(QFuture<std::optional<HomeFacts>> answer) {
    co_return co_await answer;
}

// A facts reader whose answers the test gives, in any order.
struct HeldReader {
    using Answers = std::vector<SharedCompletion<std::optional<HomeFacts>>>;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    Answers& pending = *answers;
    // Each call appends one open answer, so the index in pending is the order of the reads. The
    // lambda holds its own share of the vector and stays usable after the HeldReader is gone.
    // Appending may move the elements, so answers are reached by index and not through a kept
    // reference.
    HomeFactsReader reader() {
        return [answers = answers](AppScope&) {
            answers->emplace_back();
            return heldAnswer(answers->back().future());
        };
    }
};

TEST_F(HomeShowTest, OnlyTheNewestReadCountsAndUnchangedFactsChangeNothing) {
    start();
    signIn();
    HeldReader held;
    InitialScreenParts parts;
    parts.readFacts = held.reader();
    parts.makeShortcuts = [this] { return shortcuts; };
    auto* screen = new InitialScreen(app->scope(), parts);
    app->navigator().pushPage(screen, "/");
    settle();
    ASSERT_EQ(held.pending.size(), 1u);
    // Answers the read made on showing, so that the two calls below are the sole open ones.
    held.pending[0].complete(HomeFacts{});
    settle();

    screen->readFacts();
    screen->readFacts();
    ASSERT_EQ(held.pending.size(), 3u);
    HomeFacts second;
    second.measurementCount = 2;
    HomeFacts first;
    first.measurementCount = 9;
    // The later read (index 2, count 2) is answered before the earlier one (index 1, count 9). The
    // late 9 has to be dropped, which leaves 2.
    held.pending[2].complete(second);
    settle();
    held.pending[1].complete(first);
    settle();
    EXPECT_EQ(screen->facts().measurementCount, 2);

    // Taken once everything has settled, so equal facts arriving again must cause neither a
    // rebuild nor another publication of the shortcuts.
    const int builds = screen->buildCount();
    const qsizetype publications = shortcuts->published.size();
    screen->readFacts();
    held.pending.back().complete(second);
    settle();
    EXPECT_EQ(screen->buildCount(), builds);
    EXPECT_EQ(shortcuts->published.size(), publications);

    screen->readFacts();
    held.pending.back().complete(std::nullopt);
    settle();
    EXPECT_EQ(screen->facts().measurementCount, 2) << "a failed read keeps the facts";
}

}  // namespace
}  // namespace quorvalen::testing
